#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build tree (cmake -DFXQ_FUZZ=ON).
#
#   fuzz/run.sh --build DIR --seconds N [--corpus-dir DIR] [--seed N] [TARGET...]
#       Fuzzes each target (all by default) for N seconds, starting from its seed corpus in
#       fuzz/corpus/<target>. New inputs go to a working copy: --corpus-dir keeps it between
#       runs (DIR/<target>), otherwise it is a temporary folder deleted afterwards; the seeds in
#       the repository are never written to. --seed N fixes libFuzzer's random seed (0, the
#       default, draws a new one each run).
#   fuzz/run.sh --build DIR --replay [TARGET...]
#       Runs each target once on every file of fuzz/regressions/<target>.
#
# A crash, timeout, out-of-memory or leak fails the run; the input that caused it is kept under
# DIR/fuzz-artifacts/<target>/ and its path is printed.
set -uo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=
seconds=
corpus_dir=
seed=0
replay=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --corpus-dir) corpus_dir=$2; shift 2 ;;
    --replay) replay=1; shift ;;
    --seed) seed=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ -n "$build" ] || { echo "usage: $0 --build DIR (--seconds N | --replay) [TARGET...]" >&2; exit 2; }
[ "$replay" = 1 ] || [ -n "$seconds" ] || { echo "--seconds N or --replay" >&2; exit 2; }
[ ${#targets[@]} -gt 0 ] || targets=(decode options width table trust gzip location header)
build=$(cd "$build" && pwd)

# Longest input per target: room for a real reply, a few PEM roots or a small table. It also
# bounds what a quadratic step can cost, so a slow input shows up as a timeout, not a stall.
declare -A max_len=([decode]=16384 [options]=512 [width]=4096 [table]=8192 [trust]=16384
                    [gzip]=16384 [location]=1024 [header]=8192)

failed=()
for t in "${targets[@]}"; do
  bin=$build/fuzz_$t
  if [ -z "${max_len[$t]:-}" ] || [ ! -x "$bin" ]; then
    echo "no fuzz target $t in $build" >&2
    exit 2
  fi
  if [ "$replay" = 1 ]; then
    shopt -s nullglob
    cases=("$src/fuzz/regressions/$t"/*)
    shopt -u nullglob
    [ ${#cases[@]} -gt 0 ] || continue
    for c in "${cases[@]}"; do
      if "$bin" -timeout=10 -rss_limit_mb=2048 "$c" > "$build/fuzz-replay.log" 2>&1; then
        echo "fuzz $t: $(basename "$c") passes"
      else
        echo "fuzz $t: $(basename "$c") FAILS (log: $build/fuzz-replay.log)"
        grep -m1 -E 'property failed|runtime error|==ERROR|ERROR: libFuzzer' "$build/fuzz-replay.log"
        failed+=("$t/$(basename "$c")")
      fi
    done
    continue
  fi

  if [ -n "$corpus_dir" ]; then
    work=$corpus_dir/$t
    mkdir -p "$work"
  else
    tmp=$(mktemp -d)
    work=$tmp/corpus
    mkdir "$work"
  fi
  cp -n "$src/fuzz/corpus/$t"/* "$work"/
  artifacts=$build/fuzz-artifacts/$t
  mkdir -p "$artifacts"
  log=$build/fuzz-$t.log
  dict=()
  [ -f "$src/fuzz/dict/$t.dict" ] && dict=(-dict="$src/fuzz/dict/$t.dict")
  start=$(date +%s)
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$t]}" \
    -seed="$seed" -artifact_prefix="$artifacts/" -print_final_stats=1 "${dict[@]}" "$work" \
    > "$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1)
  [ -z "$corpus_dir" ] && rm -rf "$tmp"
  if [ $rc -eq 0 ]; then
    echo "fuzz $t: ok, ${took} s, ${runs:-?} inputs, ${cov:-cov: ?} (log: $log)"
  else
    echo "fuzz $t: FAILED after ${took} s (exit $rc, log: $log)"
    grep -m2 -E 'property failed|runtime error|==ERROR|ERROR: libFuzzer' "$log"
    grep -o 'Test unit written to .*' "$log" | sed 's/^Test unit written to /  reproducer: /'
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
