#!/usr/bin/env bash
# Splits the loaded size of a statically linked program by library, from its ld.lld link map
# (-Wl,-Map=FILE). Counts the input sections that end up in allocated, file-backed output
# sections (code, read-only data, data, unwind tables); .bss, debug and symbol-table sections
# and the MIPS procedure descriptors (.pdr, removed after the link) take no room in the shipped
# file.
# Usage: size-split.sh LINK.map
set -euo pipefail
awk '
  function group(path,   m) {
    if (match(path, /[^\/]*\.a\(/)) m = substr(path, RSTART, RLENGTH - 1)
    else if (path ~ /^<internal>/) m = "linker-made (GOT, headers, tables)"
    else if (path ~ /main\.cc\.o/) m = "fxquote code (libfxq_*.a)"
    else m = "start files (crt1.o, crtbegin/crtend)"
    if (m ~ /^libfxq_/) m = "fxquote code (libfxq_*.a)"
    return m
  }
  function hex(s,   i, n) {
    n = 0; s = tolower(s)
    for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
  }
  function counted(sec) {
    if (sec ~ /^\.(bss|sbss|tbss|debug|comment|pdr|mdebug|gnu\.attributes|symtab|strtab|shstrtab)/) return 0
    return sec != ""
  }
  NR == 1 { outcol = index($0, "Out"); incol = index($0, "In "); next }
  {
    lead = match($0, /[^ ]/)
    # After the four number columns: an output section starts in the "Out" column, an input
    # section in the "In" column, a symbol further right.
    rest = substr($0, lead); sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ /, "", rest)
    m = match(rest, /[^ ]/); col = length($0) - length(rest) + m; rest = substr(rest, m)
    if (col == outcol) { out = rest; next }
    if (col != incol || !counted(out)) next
    n = hex($3); if (n == 0) next
    g = group(rest); sum[g] += n; total += n
  }
  END {
    for (g in sum) printf "%10d  %5.1f%%  %s\n", sum[g], 100 * sum[g] / total, g | "sort -rn"
    close("sort -rn")
    printf "%10d  100.0%%  total\n", total
  }' "$1"
