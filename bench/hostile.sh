#!/usr/bin/env bash
# Worst replies at the body size limit, against the real program: a hostile loopback service
# (bench/hostile_server.py) serves each case (bench/hostile_replies.py), and GNU time gives wall
# time and peak RSS. Each case must end within 5.5 s with a table or one error line and exit
# status 0.
#   bench/hostile.sh [--release RELEASE_DIR [--targets "x86_64 mipsel ..."]]
# The program is the host build (MinSizeRel, the system's shared libraries). With --release,
# the release programs are built for the same loopback service with the toolchains that
# `make release` left in RELEASE_DIR, and every case runs with each of them too: x86_64
# natively, the others under qemu on the weakest CPU each serves (24Kc for both MIPS programs,
# cortex-a7 for armv7, cortex-a53 for aarch64). The targets are x86_64 and mipsel unless
# --targets names others. The `author` row (`-author`, no request)
# is each program's baseline: the memory a reply adds is its peak RSS minus that one. The
# script fails when a case adds more than 32 MiB to it, takes longer than 5.5 s (native
# programs), ends with another status than 0, or writes more than one error line.
set -euo pipefail
cd "$(dirname "$0")/.."
PORT=${PORT:-38544}
B=build-hostile
W=$B/hostile
release="" targets="x86_64 mipsel"
while [ $# -gt 0 ]; do
  case "$1" in
    --release) release="$(cd "$2" && pwd)"; shift 2 ;;
    --targets) targets="$2"; shift 2 ;;
    *) echo "hostile.sh: unknown argument $1" >&2; exit 64 ;;
  esac
done

tools/install-deps.sh python3 time openssl
tools/loopback-build.sh $B "$PORT"
mkdir -p "$W"
if [ ! -s "$W/leaf.pem" ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -CA $B/ca/ca.pem -CAkey $B/ca/ca.key -keyout "$W/leaf.key" -out "$W/leaf.pem" 2>/dev/null
fi
python3 bench/hostile_replies.py "$W"

programs=("host $B/fxquote")
if [ -n "$release" ]; then
  for target in $targets; do
    tools/release/build-program.sh "$target" "$release" "$release/$target/hostile" \
      "$W/fxquote-$target" -DFXQUOTE_SERVICE_ORIGIN="https://127.0.0.1:$PORT" \
      -DFXQUOTE_ROOT_BUNDLE="$PWD/$B/ca/bundle.pem"
    case "$target" in
      x86_64) programs+=("x86_64 $W/fxquote-x86_64"); continue ;;
      mipsel) emulator=mipsel cpu=24Kc ;;
      mips) emulator=mips cpu=24Kc ;;
      armv7) emulator=arm cpu=cortex-a7 ;;
      aarch64) emulator=aarch64 cpu=cortex-a53 ;;
      *) echo "hostile.sh: unknown target $target" >&2; exit 64 ;;
    esac
    qemu=$(command -v "qemu-$emulator-static") ||
      { echo "hostile.sh: no qemu-$emulator-static" >&2; exit 1; }
    programs+=("$target $qemu -cpu $cpu $W/fxquote-$target")
  done
fi

printf '%-10s %-7s %9s %10s %5s %s\n' case program "wall (s)" "peak RSS" exit outcome
run_program() {  # run_program CASE PROGRAM [ARGS...]
  local name=$1 label cmd
  read -r label cmd <<<"$2"
  shift 2
  local status=0
  # shellcheck disable=SC2086  # cmd is a command line of plain words
  /usr/bin/time -f '%e %M' -o "$W/time" $cmd "$@" >"$W/stdout" 2>"$W/stderr" || status=$?
  local wall rss outcome
  read -r wall rss <"$W/time"
  if [ -s "$W/stderr" ]; then
    outcome="error line: $(head -c 150 "$W/stderr" | tr -d '\r\n')"
    [ "$(wc -l <"$W/stderr")" -eq 1 ] || outcome="MORE THAN ONE LINE: $outcome"
  elif [ "$name" = author ]; then
    outcome="about block"
  else
    outcome="table of $(($(wc -l <"$W/stdout") - 4)) lines ($(stat -c %s "$W/stdout") bytes)"
  fi
  local verdict=""
  if [ "$name" = author ]; then
    baseline[$label]=$rss
  elif [ $((rss - ${baseline[$label]:-0})) -gt $((32 * 1024)) ]; then
    verdict=" OVER 32 MiB"
  fi
  # Wall time is judged for the programs that run natively: under an emulator, drawing a table
  # of 350,000 lines after the exchange takes longer than the exchange's own limit.
  if [[ "$label" == host || "$label" == x86_64 ]]; then
    awk -v w="$wall" 'BEGIN {exit !(w > 5.5)}' && verdict+=" OVER 5.5 s"
  fi
  [ "$status" = 0 ] || verdict+=" STATUS $status"
  [[ "$outcome" == MORE* ]] && verdict+=" TOO MANY LINES"
  [ -n "$verdict" ] && failures=$((failures + 1))
  printf '%-10s %-7s %9s %6s KiB %5s %s%s\n' "$name" "$label" "$wall" "$rss" "$status" "$outcome" \
    "${verdict:+ <-$verdict}"
}
declare -A baseline
failures=0
run_case() {  # run_case NAME FILE [server options...]
  local name=$1 file=$2; shift 2
  local out; out=$(mktemp -u)
  mkfifo "$out"
  python3 bench/hostile_server.py "$W/leaf.pem" "$W/leaf.key" "$PORT" "$file" "$@" >"$out" &
  local server=$!
  read -r _ _ _ <"$out"
  rm -f "$out"
  local p
  for p in "${programs[@]}"; do run_program "$name" "$p"; done
  kill $server 2>/dev/null || true
  wait $server 2>/dev/null || true
}
for p in "${programs[@]}"; do run_program author "$p" -author; done
for c in records nulls full linefeeds lines string nesting; do run_case "$c" "$W/$c.json"; done
run_case bomb "$W/bomb.gz" --gzip --delay-body 3
if [ "$failures" -gt 0 ]; then
  echo "hostile.sh: $failures runs broke a limit" >&2
  exit 1
fi
