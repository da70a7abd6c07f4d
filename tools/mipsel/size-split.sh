#!/usr/bin/env bash
# Splits the loaded size of a statically linked program by library, from its GNU ld link map
# (-Wl,-Map=FILE). Counts the input sections that end up in allocated, file-backed output
# sections (code, read-only data, data, unwind tables); .bss and debug sections take no room in
# the stripped file.
# Usage: size-split.sh LINK.map
set -euo pipefail
awk '
  function group(path,   m) {
    if (match(path, /[^\/]*\.a\(/)) { m = substr(path, RSTART, RLENGTH - 1) }
    else { m = "(objects)" }
    if (m ~ /^libfxq_/) m = "fxquote code (libfxq_*.a)"
    if (m == "(objects)" && path ~ /main\.cc\.o/) m = "fxquote code (libfxq_*.a)"
    # crt1.o is the first input file, so the linker-made GOT and tables are listed under it.
    if (m == "(objects)") m = "start files, GOT, linker tables"
    return m
  }
  function hex(s,   i, n) {
    n = 0; s = tolower(substr(s, 3))
    for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
  }
  function counted(sec) {
    if (sec ~ /^\.(bss|sbss|tbss|debug|comment|pdr|mdebug|gnu\.attributes|reginfo|note)/) return 0
    if (sec ~ /^\.(stab|gnu_debug)/) return 0
    return sec != ""
  }
  /^Linker script and memory map/ { inmap = 1; next }
  !inmap { next }
  # Output section header: name at column 0.
  /^\.[^ ]/ { out = $1; pending = ""; next }
  /^[^ ]/ { out = ""; next }
  # Input section with its name alone on a line; the address and size follow on the next line.
  /^ \.[^ ]+$/ { pending = $1; next }
  {
    if ($0 ~ /^ \.[^ ]+ +0x/) { addr = $2; size = $3; file = $4 }
    else if (pending != "" && $1 ~ /^0x/ && $2 ~ /^0x/ && NF >= 3) { addr = $1; size = $2; file = $3 }
    else { pending = ""; next }
    pending = ""
    if (!counted(out) || file == "") next
    n = hex(size); if (n == 0) next
    g = group(file); sum[g] += n; total += n
  }
  END {
    for (g in sum) printf "%10d  %5.1f%%  %s\n", sum[g], 100 * sum[g] / total, g | "sort -rn"
    close("sort -rn")
    printf "%10d  100.0%%  total\n", total
  }' "$1"
