#!/usr/bin/env bash
# Keeps, of a unified diff on stdin, the file sections whose path (after -p1) lies under one of
# the folders given; prints nothing when none does.
# Usage: filter-patch.sh DIR... <PATCH
set -euo pipefail
awk -v dirs="$*" '
  BEGIN { n = split(dirs, d, " ") }
  { line[NR] = $0 }
  function wanted(p,   i) {
    sub(/\t.*/, "", p); sub(/^[^\/]*\//, "", p)
    for (i = 1; i <= n; i++) if (index(p, d[i] "/") == 1) return 1
    return 0
  }
  END {
    keep = 0; pend = ""
    for (i = 1; i <= NR; i++) {
      l = line[i]
      if (l ~ /^--- / && i < NR && line[i + 1] ~ /^\+\+\+ /) {
        p = substr(line[i + 1], 5)
        if (p ~ /^\/dev\/null/) p = substr(l, 5)
        keep = wanted(p)
        if (keep) printf "%s%s\n%s\n", pend, l, line[i + 1]
        pend = ""; i++; continue
      }
      if (l ~ /^(diff |Index: |index |new file mode|deleted file mode|similarity |rename |old mode|new mode|====)/) {
        pend = pend l "\n"; continue
      }
      pend = ""
      if (keep && l ~ /^([-+ @\\]|$)/) print l
      else if (l !~ /^([-+ @\\]|$)/) keep = keep  # commit text between files: dropped
    }
  }'
