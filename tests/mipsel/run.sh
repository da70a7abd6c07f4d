#!/usr/bin/env bash
# End-to-end tests of the static mipsel program, run under qemu-mipsel in a chroot that holds
# only the emulator and the program (tools/mipsel/jail-run.sh), against the loopback HTTPS test
# service. Outputs are compared with the host build of the same sources and settings.
# Usage: run.sh --dir BUILD_MIPSEL --host-build HOST_BUILD --port PORT [--data REPLY.json]
#   BUILD_MIPSEL holds the sysroot (tools/mipsel/prepare.sh) and the deliverable fxquote;
#   HOST_BUILD holds the host build with quote_server.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="" host_build="" port="" data="$root/tools/sample_quotes.json"
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --host-build) host_build="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --data) data="$2"; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 64 ;;
  esac
done
[ -n "$dir" ] && [ -n "$host_build" ] && [ -n "$port" ] || { echo "run.sh: missing argument" >&2; exit 64; }
dir="$(cd "$dir" && pwd)"
host_build="$(cd "$host_build" && pwd)"
jobs="${JOBS:-2}"
jail="$root/tools/mipsel/jail-run.sh"
server="$host_build/quote_server"
work="$dir/e2e-run"
rm -rf "$work"
mkdir -p "$work"

passed=0 failed=0 skipped=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; shift; for line in "$@"; do echo "    $line"; done; failed=$((failed + 1)); }
skip() { echo "SKIPPED: $1 ($2)"; skipped=$((skipped + 1)); }
finish() {
  echo "mipsel: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
  exit
}
die() { echo "mipsel: $*" >&2; failed=$((failed + 1)); finish; }

# --- the deliverable: static, no interpreter, no dynamic section, stripped ----------------------
check_static() {
  local name="$1" bin="$2" info
  if [ ! -f "$bin" ]; then fail "$name" "missing: $bin"; return; fi
  info="$(file -b "$bin")"
  local problems=()
  [[ "$info" == "ELF 32-bit LSB executable, MIPS, MIPS32"* ]] || problems+=("not a 32-bit LSB MIPS executable: $info")
  [[ "$info" == *"statically linked"* ]] || problems+=("not statically linked: $info")
  [[ "$info" == *", stripped"* ]] || problems+=("not stripped: $info")
  mipsel-linux-gnu-readelf -lW "$bin" | grep -q 'INTERP' && problems+=("has a program interpreter")
  mipsel-linux-gnu-readelf -dW "$bin" | grep -q 'There is no dynamic section' ||
    problems+=("has a dynamic section")
  if [ ${#problems[@]} -eq 0 ]; then pass "$name"; else fail "$name" "${problems[@]}"; fi
}
check_static "deliverable is a static stripped mipsel executable" "$dir/fxquote"

# --- test programs: host and mipsel builds for the loopback service ------------------------------
[ -x "$server" ] || die "quote_server not built in $host_build"
"$server" --ca-dir "$dir/e2e-pki/trusted" --ca-only >/dev/null || die "cannot create the test CA"
"$server" --ca-dir "$dir/e2e-pki/unknown" --ca-only >/dev/null || die "cannot create the second CA"
bundle="$dir/e2e-pki/trusted/ca.pem"

build_program() {  # build_program BUILD_DIR ORIGIN OUT [cmake args...]
  local b="$1" origin="$2" out="$3"; shift 3
  cmake -S "$root" -B "$b" -DFXQ_WERROR=ON -DFXQ_BUILD_TESTS=OFF \
    -DFXQUOTE_SERVICE_ORIGIN="$origin" -DFXQUOTE_ROOT_BUNDLE="$bundle" "$@" >"$b.log" 2>&1 &&
    cmake --build "$b" -j "$jobs" --target fxquote >>"$b.log" 2>&1 &&
    cp "$b/fxquote" "$out" || { tail -n 30 "$b.log"; die "build failed: $b (log: $b.log)"; }
}
echo "mipsel: building the test programs (port $port)"
cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mipsel-linux-gnu.cmake"
       -DFXQ_MIPSEL_SYSROOT="$dir/sysroot" -DCMAKE_BUILD_TYPE=MinSizeRel)
mkdir -p "$dir/e2e-bin"
build_program "$dir/e2e-host" "https://127.0.0.1:$port" "$dir/e2e-bin/host"
# One cross build tree for both origins: only the settings header and main.cc change.
build_program "$dir/e2e-cross" "https://127.0.0.1:$port" "$dir/e2e-bin/mipsel" "${cross[@]}"
build_program "$dir/e2e-cross" "https://quotes.test:$port" "$dir/e2e-bin/mipsel-named" "${cross[@]}"
host="$dir/e2e-bin/host" mipsel="$dir/e2e-bin/mipsel" named="$dir/e2e-bin/mipsel-named"
check_static "test program is a static stripped mipsel executable" "$mipsel"

# --- can this machine run the emulator in a jail at all? ----------------------------------------
printf 'int main(void) { return 0; }\n' >"$work/probe.c"
if ! mipsel-linux-gnu-gcc -static -o "$work/probe" "$work/probe.c" 2>"$work/probe.err"; then
  die "cannot build the emulator probe: $(head -c 300 "$work/probe.err")"
fi
"$jail" "$work/probe" >"$work/probe.out" 2>"$work/probe.err"
probe_rc=$?
if [ "$probe_rc" -ne 0 ]; then
  reason="$(tr '\n' ' ' <"$work/probe.err" | head -c 300 | sed 's/ *$//')"
  for t in author exchange resolve hung-resolver unknown-root tls-1.1 silent no-fpu; do
    skip "$t" "the emulator cannot run a static mipsel program in a chroot here: ${reason:-exit status $probe_rc}"
  done
  finish
fi

# Same small environment for the host and the jail: the table's width rules read the locale.
run_env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TZ=UTC)
# run NAME COMMAND... -> $work/NAME.out, NAME.err, NAME.rc
run() {
  local name="$1"; shift
  "${run_env[@]}" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
}

server_pid=""
start_server() {  # start_server ARGS... (after --ca-dir/--port)
  local log="$work/server.$RANDOM"
  "$server" --port "$port" --data "$data" "$@" >"$log.out" 2>"$log.err" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q '^listening on' "$log.out" 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  die "quote_server did not start on port $port: $(head -c 300 "$log.err")"
}
stop_server() {
  [ -n "$server_pid" ] || return 0
  if ! kill -TERM "$server_pid" 2>/dev/null; then
    wait "$server_pid"
    echo "mipsel: quote_server had stopped by itself (status $?)" >&2
  fi
  wait "$server_pid" 2>/dev/null
  server_pid=""
}
trap stop_server EXIT

same_files() { cmp -s "$1" "$2"; }
# An error report: one line on stderr, date and time stamp, the fixed prefix, CR LF ending;
# nothing on stdout; exit status 0.
error_problems() {  # error_problems NAME -> prints problems, one per line
  local name="$1" err="$work/$1.err"
  [ "$(cat "$work/$name.rc")" = 0 ] || echo "exit status $(cat "$work/$name.rc")"
  [ -s "$work/$name.out" ] && echo "unexpected stdout: $(head -c 200 "$work/$name.out")"
  [ "$(wc -l <"$err")" = 1 ] || echo "stderr has $(wc -l <"$err") lines: $(head -c 300 "$err")"
  [ "$(tail -c 2 "$err" | od -An -tx1 | tr -d ' ')" = 0d0a ] || echo "stderr does not end in CR LF"
  grep -qaE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} 获取Zelvora牌价错误：' "$err" ||
    echo "not an error report line: $(head -c 300 "$err")"
}
# The error text after the time stamp.
error_text() { cut -c21- "$work/$1.err"; }

# author: the about block, byte-identical to the host build's.
run host-author "$host" -author
run jail-author "$jail" "$mipsel" -author
if [ "$(cat "$work/jail-author.rc")" = 0 ] && [ -s "$work/host-author.out" ] &&
   same_files "$work/host-author.out" "$work/jail-author.out" && [ ! -s "$work/jail-author.err" ]; then
  pass "author"
else
  fail "author" "rc=$(cat "$work/jail-author.rc")" "$(diff "$work/host-author.out" "$work/jail-author.out" | head -n 20)" \
    "stderr: $(head -c 300 "$work/jail-author.err")"
fi

# exchange: the quote table, byte-identical to the host build's for the same reply.
start_server --ca-dir "$dir/e2e-pki/trusted"
run host-exchange "$host"
run jail-exchange "$jail" "$mipsel"
stop_server
if [ "$(cat "$work/jail-exchange.rc")" = 0 ] && [ ! -s "$work/host-exchange.err" ] &&
   [ ! -s "$work/jail-exchange.err" ] && grep -q 'USD' "$work/host-exchange.out" &&
   same_files "$work/host-exchange.out" "$work/jail-exchange.out"; then
  pass "exchange"
else
  fail "exchange" "rc=$(cat "$work/jail-exchange.rc")" \
    "host stderr: $(head -c 300 "$work/host-exchange.err")" \
    "jail stderr: $(head -c 300 "$work/jail-exchange.err")" \
    "$(diff "$work/host-exchange.out" "$work/jail-exchange.out" | head -n 20)"
fi

# resolve: a name other than localhost goes through the resolver, which reads the jail's
# /etc/hosts; without that file the name does not resolve.
printf '127.0.0.1\tquotes.test\n' >"$work/hosts"
start_server --ca-dir "$dir/e2e-pki/trusted" --name quotes.test
run jail-resolve "$jail" --hosts "$work/hosts" "$named"
run jail-unresolved "$jail" "$named"
stop_server
problems=()
[ "$(cat "$work/jail-resolve.rc")" = 0 ] && [ ! -s "$work/jail-resolve.err" ] &&
  same_files "$work/host-exchange.out" "$work/jail-resolve.out" ||
  problems+=("with /etc/hosts: rc=$(cat "$work/jail-resolve.rc") stderr: $(head -c 300 "$work/jail-resolve.err")"
             "$(diff "$work/host-exchange.out" "$work/jail-resolve.out" | head -n 10)")
mapfile -t e < <(error_problems jail-unresolved)
problems+=("${e[@]}")
grep -qa 'quotes.test' "$work/jail-unresolved.err" ||
  problems+=("without /etc/hosts, the error does not name the host: $(head -c 300 "$work/jail-unresolved.err")")
if [ ${#problems[@]} -eq 0 ]; then pass "resolve"; else fail "resolve" "${problems[@]}"; fi

# hung-resolver: a name server that never answers makes getaddrinfo hang (here for 30 s); the
# program must still end after its 5-second limit instead of waiting for the resolver thread.
hung_resolver() {
  cc -O2 -o "$work/dns_blackhole" "$root/tests/mipsel/dns_blackhole.c" || {
    fail "hung-resolver" "cannot build the silent name server"; return; }
  local ns=127.0.0.77 dns_pid t0 t1 ms problems=()
  "$work/dns_blackhole" "$ns" >"$work/dns.out" 2>"$work/dns.err" &
  dns_pid=$!
  for _ in $(seq 50); do
    grep -q ready "$work/dns.out" 2>/dev/null && break
    kill -0 "$dns_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q ready "$work/dns.out"; then
    kill "$dns_pid" 2>/dev/null; wait "$dns_pid" 2>/dev/null
    skip "hung-resolver" "cannot serve UDP port 53 on $ns: $(head -c 200 "$work/dns.err")"
    return
  fi
  printf 'nameserver %s\noptions timeout:30 attempts:1\n' "$ns" >"$work/resolv.conf"
  t0=$(date +%s%N)
  run jail-hung "$jail" --resolv "$work/resolv.conf" "$named"
  t1=$(date +%s%N)
  kill "$dns_pid" 2>/dev/null; wait "$dns_pid" 2>/dev/null
  ms=$(((t1 - t0) / 1000000))
  mapfile -t problems < <(error_problems jail-hung)
  grep -qa 'time limit exceeded' "$work/jail-hung.err" ||
    problems+=("the cause is not the time limit: $(head -c 300 "$work/jail-hung.err")")
  # Waiting for the resolver would take 30 s; the bound leaves room for a loaded machine.
  [ "$ms" -lt 15000 ] || problems+=("took $ms ms: the run waited for the resolver")
  if [ ${#problems[@]} -eq 0 ]; then pass "hung-resolver ($ms ms)"; else fail "hung-resolver" "${problems[@]}"; fi
}
hung_resolver

# Failures: the error report line, with the host build's text (numbers aside: elapsed
# milliseconds and library versions differ) and a cause that names the failure.
error_case() {  # error_case NAME CAUSE_REGEX SERVER_ARGS...
  local name="$1" cause="$2"; shift 2
  start_server "$@"
  run "host-$name" "$host"
  run "jail-$name" "$jail" "$mipsel"
  stop_server
  local problems=() host_text jail_text
  mapfile -t problems < <(error_problems "jail-$name")
  host_text="$(error_text "host-$name" | tr -d '\r' | sed -E 's/[0-9]+/N/g')"
  jail_text="$(error_text "jail-$name" | tr -d '\r' | sed -E 's/[0-9]+/N/g')"
  [ "$host_text" = "$jail_text" ] ||
    problems+=("host and jail texts differ:" "host: $host_text" "jail: $jail_text")
  grep -qaiE "$cause" "$work/jail-$name.err" || problems+=("the cause does not match /$cause/")
  if [ ${#problems[@]} -eq 0 ]; then
    pass "$name: $(error_text "jail-$name" | tr -d '\r')"
  else
    fail "$name" "${problems[@]}"
  fi
}
error_case unknown-root 'unknown authority' --ca-dir "$dir/e2e-pki/unknown"
error_case tls-1.1 'protocol version' --ca-dir "$dir/e2e-pki/trusted" --tls-max 1.1
error_case silent 'time limit exceeded' --ca-dir "$dir/e2e-pki/trusted" --silent

# no-fpu: Debian's mipsel code is hard-float; a CPU without FPU (and a kernel without FPU
# emulation) stops it with SIGILL before main. Documented limit, checked as expected failure.
run jail-24kc "$jail" --cpu 24Kc "$mipsel" -author
if [ "$(cat "$work/jail-24kc.rc")" = 132 ] && [ ! -s "$work/jail-24kc.out" ]; then
  pass "no-fpu (expected failure: SIGILL on 24Kc)"
else
  fail "no-fpu" "expected SIGILL (status 132) and no output, got status $(cat "$work/jail-24kc.rc")"
fi
finish
