#!/usr/bin/env bash
# Tests of the fully static release programs (tools/release), against loopback HTTPS services:
#   - the deliverables: static, stripped; the MIPS ones soft-float, the ARMv7 one hard-float
#     with nothing beyond VFPv3-D16, the ARMv5 one soft-float ARMv5TE; each within its size
#     budget; the i386 one without instructions beyond i586 outside libcrypto's assembly;
#   - known-answer vectors of each target's libcrypto (its assembly code included), and the
#     atomic operations of each target's toolchain (ARMv5's go through the kernel's helpers);
#   - in a chroot jail that holds nothing but the program (and, for another CPU, its qemu, on
#     the CPU model of the weakest device it serves: 24Kc for both MIPS programs, without FPU,
#     and 74Kf, with one, for mipsel; cortex-a7 for armv7; cortex-a53 for aarch64; pentium for
#     i386; arm926 and pxa270 for armv5): -author and a full exchange, both byte-identical to the host build's; a reader of the output that
#     has gone away; /etc/hosts resolution; a hung resolver; a name server
#     on 127.0.0.1 in a private network namespace (answer and NXDOMAIN); the zone setting of
#     /etc/TZ and TZ in the error line's stamp; unknown root, TLS 1.1 server and silent server;
#   - the post-quantum key exchange on the wire, read on the server side (a small server built
#     against the release OpenSSL): the groups the ClientHello offers and shares, the group
#     agreed, and no HelloRetryRequest against a classical-only server;
#   - the files the x86_64 program opens (strace), and the development build's end-to-end
#     suite (tests/e2e) run against the x86_64 program.
# Usage: run.sh --dir RELEASE_DIR --host-build HOST_BUILD --port PORT [--deliverables DIR]
#               [--targets "x86_64 mipsel ..."]
#   RELEASE_DIR holds the toolchains (tools/release/prepare.sh); HOST_BUILD the development
#   build with quote_server and tests/e2e; DIR the programs of `make release` (default release);
#   the targets tested (default x86_64 and mipsel; x86_64 is always among them).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="" host_build="" port="" deliverables="$root/release" data="$root/tools/sample_quotes.json"
targets="x86_64 mipsel"
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --host-build) host_build="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --deliverables) deliverables="$2"; shift 2 ;;
    --targets) targets="$2"; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 64 ;;
  esac
done
if [ -z "$dir" ] || [ -z "$host_build" ] || [ -z "$port" ]; then
  echo "run.sh: missing argument" >&2
  exit 64
fi
dir="$(cd "$dir" && pwd)"
host_build="$(cd "$host_build" && pwd)"
export JOBS="${JOBS:-2}"
jail="$root/tools/release/jail-run.sh"
server="$host_build/quote_server"
t="$dir/test"          # test programs and PKI
work="$t/run"          # outputs of one run
rm -rf "$work"
mkdir -p "$work" "$t/bin"

passed=0 failed=0 skipped=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; shift; for line in "$@"; do echo "    $line"; done; failed=$((failed + 1)); }
skip() { echo "SKIPPED: $1 ($2)"; skipped=$((skipped + 1)); }
finish() {
  echo "release: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
  exit
}
die() { echo "release: $*" >&2; failed=$((failed + 1)); finish; }
check() {  # check NAME PROBLEM... : passes when no problem is given
  local name="$1"; shift
  if [ $# -eq 0 ]; then pass "$name"; else fail "$name" "$@"; fi
}

# --- the deliverables ----------------------------------------------------------------------------
static_problems() {  # static_problems FILE EXPECTED_FILE_PREFIX
  local bin="$1" info
  [ -f "$bin" ] || { echo "missing: $bin"; return; }
  info="$(file -b "$bin")"
  [[ "$info" == "$2"* ]] || echo "not $2: $info"
  [[ "$info" == *"statically linked"* ]] || echo "not statically linked: $info"
  [[ "$info" == *", stripped"* ]] || echo "not stripped: $info"
  readelf -lW "$bin" | grep -q 'INTERP' && echo "has a program interpreter"
  readelf -dW "$bin" | grep -q 'There is no dynamic section' || echo "has a dynamic section"
}
mips_problems() {  # mips_problems FILE LSB|MSB
  static_problems "$1" "ELF 32-bit $2 executable, MIPS, MIPS32 rel2"
  [ -f "$1" ] || return
  local attrs
  attrs="$(readelf -A "$1" 2>&1)"
  grep -q 'FP ABI: Soft float' <<<"$attrs" || echo "FP ABI is not soft float: $(grep 'FP ABI' <<<"$attrs")"
  grep -qi 'bad attribute' <<<"$attrs" && echo "readelf -A: $(grep -i 'bad attribute' <<<"$attrs")"
  readelf -SW "$1" | grep -q ' \.pdr ' && echo "still has .pdr sections"
}
# ARMv7-A, arguments in VFP registers, and no instruction of the FPU that only some of the
# served CPUs have: no register above d15 (VFPv3-D16).
arm_problems() {  # arm_problems FILE
  static_problems "$1" "ELF 32-bit LSB executable, ARM, EABI5"
  [ -f "$1" ] || return
  local attrs
  attrs="$(readelf -A "$1" 2>&1)"
  grep -q 'Tag_CPU_arch: v7$' <<<"$attrs" || echo "not ARMv7: $(grep 'Tag_CPU_arch:' <<<"$attrs")"
  grep -q 'Tag_ABI_VFP_args: VFP registers' <<<"$attrs" ||
    echo "not the hard-float ABI: $(grep 'Tag_ABI_VFP_args' <<<"$attrs")"
  grep -q 'Tag_FP_arch: VFPv3-D16$' <<<"$attrs" ||
    echo "FPU beyond VFPv3-D16: $(grep 'Tag_FP_arch' <<<"$attrs")"
}
# ARMv5TE, soft-float: no VFP argument passing; nothing of ARMv6 or later in the attributes.
armv5_problems() {  # armv5_problems FILE
  static_problems "$1" "ELF 32-bit LSB executable, ARM, EABI5"
  [ -f "$1" ] || return
  local attrs
  attrs="$(readelf -A "$1" 2>&1)"
  grep -q 'Tag_CPU_arch: v5TE$' <<<"$attrs" || echo "not ARMv5TE: $(grep 'Tag_CPU_arch:' <<<"$attrs")"
  grep -q 'Tag_ABI_VFP_args: VFP registers' <<<"$attrs" && echo "uses the hard-float ABI"
}
# target_problems TARGET FILE: the checks of one target's program.
target_problems() {
  case "$1" in
    x86_64) static_problems "$2" "ELF 64-bit LSB executable, x86-64" ;;
    mipsel) mips_problems "$2" LSB ;;
    mips) mips_problems "$2" MSB ;;
    armv7) arm_problems "$2" ;;
    aarch64) static_problems "$2" "ELF 64-bit LSB executable, ARM aarch64" ;;
    i386) static_problems "$2" "ELF 32-bit LSB executable, Intel 80386" ;;
    armv5) armv5_problems "$2" ;;
    *) echo "unknown target $1" ;;
  esac
}
target_kind() {
  case "$1" in
    x86_64) echo "static stripped x86-64 executable" ;;
    mipsel) echo "static stripped soft-float little-endian MIPS32r2 executable" ;;
    mips) echo "static stripped soft-float big-endian MIPS32r2 executable" ;;
    armv7) echo "static stripped hard-float ARMv7-A executable" ;;
    aarch64) echo "static stripped ARMv8-A executable" ;;
    i386) echo "static stripped i386 executable" ;;
    armv5) echo "static stripped soft-float ARMv5TE executable" ;;
  esac
}
for target in $targets; do
  mapfile -t p < <(target_problems "$target" "$deliverables/fxquote-$target-linux")
  check "$target deliverable is a $(target_kind "$target")" "${p[@]}"
done
# Size budget of each program, in bytes: its size when the budget was last set plus about
# 1.5 %, so that growth shows at once. The MIPS and ARM programs go to routers with little
# flash: theirs never exceed 3,300,000 bytes. Raise a budget only for a feature worth the bytes.
size_budget() {
  case "$1" in
    x86_64) echo 4588000 ;;
    mipsel) echo 3181000 ;;
    mips) echo 3176000 ;;
    armv7) echo 2833000 ;;
    aarch64) echo 3257000 ;;
    i386) echo 3771000 ;;
    armv5) echo 2819000 ;;
  esac
}
for target in $targets; do
  bin="$deliverables/fxquote-$target-linux" budget="$(size_budget "$target")"
  [ -f "$bin" ] || continue  # reported above
  size="$(stat -c %s "$bin")" p=()
  [ "$size" -le "$budget" ] || p=("$size bytes, $((size - budget)) over")
  check "$target deliverable is at most $budget bytes" "${p[@]}"
done

# --- test programs -------------------------------------------------------------------------------
[ -x "$server" ] || die "quote_server not built in $host_build"
"$server" --ca-dir "$t/pki/trusted" --ca-only >/dev/null || die "cannot create the test CA"
"$server" --ca-dir "$t/pki/unknown" --ca-only >/dev/null || die "cannot create the second CA"
bundle="$t/pki/trusted/ca.pem"
echo "release: building the test programs (port $port)"
settings=(-DFXQUOTE_SERVICE_ORIGIN="https://127.0.0.1:$port" -DFXQUOTE_ROOT_BUNDLE="$bundle")
named=(-DFXQUOTE_SERVICE_ORIGIN="https://quotes.test:$port" -DFXQUOTE_ROOT_BUNDLE="$bundle")
# The host build of the same sources and settings: the reference for outputs.
{ cmake -S "$root" -B "$t/tree-host" -DFXQ_WERROR=ON -DFXQ_BUILD_TESTS=OFF "${settings[@]}" &&
  cmake --build "$t/tree-host" -j "$JOBS" --target fxquote && cp "$t/tree-host/fxquote" "$t/bin/host"
} >"$t/tree-host.log" 2>&1 || die "host build failed (log: $t/tree-host.log)"
build() { "$root/tools/release/build-program.sh" "$@" || die "build failed: $*"; }
for target in $targets; do
  # One tree per target for every variant: only the settings header and main.cc change.
  build "$target" "$dir" "$t/tree-$target" "$t/bin/$target" "${settings[@]}"
  build "$target" "$dir" "$t/tree-$target" "$t/bin/$target-named" "${named[@]}"
done
for target in $targets; do
  [ "$target" = x86_64 ] && continue
  mapfile -t p < <(target_problems "$target" "$t/bin/$target")
  check "$target test program is a $(target_kind "$target")" "${p[@]}"
done

# The i386 program runs on a Pentium (i586): SSE, MMX, the Pentium Pro's additions (cmov, fcmov,
# fcomi, long NOPs) and later ones appear only in libcrypto's assembly, which asks the CPU before
# it takes such a path. The link map tells which input each instruction came from.
i586_problems() {  # i586_problems PROGRAM LINK_MAP
  objdump -d --no-show-raw-insn "$1" | python3 -c '
import bisect, re, sys
starts, ends, names = [], [], []
for line in open(sys.argv[1]):
    m = re.match(r"\s*([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\d+\s+(\S.*):\(", line)
    if m:
        starts.append(int(m[1], 16)); ends.append(int(m[1], 16) + int(m[2], 16)); names.append(m[3])
order = sorted(range(len(starts)), key=starts.__getitem__)
starts, ends, names = [starts[i] for i in order], [ends[i] for i in order], [names[i] for i in order]
bad = re.compile(r"%[xyz]?mm\d|^(cmov|fcmov|f?u?comip?|[slm]fence|clflush|movnti|prefetch|popcnt|"
                 r"lzcnt|movbe|crc32|rdrand|rdseed|f?emms|nop[lw]|endbr|fx(save|rstor)|[ls]dmxcsr)")
found = {}
for line in sys.stdin:
    m = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
    if not m or not (bad.search(m[2]) or bad.search(m[3])):
        continue
    i = bisect.bisect_right(starts, int(m[1], 16)) - 1
    where = names[i] if i >= 0 and int(m[1], 16) < ends[i] else "no input section"
    if not re.search(r"libcrypto\.a\(libcrypto-lib-[^)]*(x86|586)[^)]*\.o\)$", where):
        found.setdefault(where, []).append(m[2])
for where, ops in sorted(found.items()):
    print("%d beyond i586 (%s) in %s" % (len(ops), " ".join(sorted(set(ops))[:6]), where))
' "$2"
}
for target in $targets; do
  [ "$target" = i386 ] || continue
  mapfile -t p < <(i586_problems "$t/bin/i386-named" "$t/tree-i386/fxquote.map")
  check "i386: no instruction beyond i586 outside libcrypto's run-time-selected assembly" "${p[@]}"
done

cc_for() { "$dir/$1/bin/cc" -Os -o "$3" "$2" -lssl -lcrypto -pthread; }
cc_for x86_64 "$root/tests/release/pq_server.c" "$t/bin/pq_server" || die "cannot build pq_server"
for target in $targets; do
  cc_for "$target" "$root/tests/release/kat.c" "$t/bin/kat-$target" || die "cannot build kat ($target)"
  # (On ARMv5 clang says of every atomic that it becomes a call: true, and what is tested.)
  "$dir/$target/bin/cc" -Os -Wno-atomic-alignment -o "$t/bin/atomics-$target" \
    "$root/tests/release/atomics.c" -pthread ||
    die "cannot build atomics ($target)"
done
cc -O2 -o "$t/bin/dns_blackhole" "$root/tests/release/dns_blackhole.c" ||
  die "cannot build the silent name server"
cc -O2 -o "$t/bin/dns_responder" "$root/tests/release/dns_responder.c" ||
  die "cannot build the test name server"

# --- can this machine run programs in a jail at all? --------------------------------------------
"$jail" "$t/bin/kat-x86_64" >"$work/probe.out" 2>"$work/probe.err"
probe_rc=$?
if [ "$probe_rc" -ne 0 ] && ! grep -q FAIL "$work/probe.out"; then
  reason="$(tr '\n' ' ' <"$work/probe.err" | head -c 300 | sed 's/ *$//')"
  skip "jailed tests" "a static program cannot run in a chroot here: ${reason:-exit status $probe_rc}"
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
rc() { cat "$work/$1.rc"; }
# closed_reader COMMAND...: runs COMMAND with its standard output a pipe that nobody reads, with
# SIGPIPE at its default action, as under a shell pipeline whose reader has ended.
closed_reader="$t/bin/closed-reader"
printf '%s\n' '#!/usr/bin/env python3' 'import os, subprocess, sys' 'r, w = os.pipe()' 'os.close(r)' \
  'sys.exit(subprocess.call(sys.argv[1:], stdout=w))' >"$closed_reader"
chmod +x "$closed_reader"
head_of() { head -c 300 "$work/$1"; }

server_pid="" server_log=""
wait_listening() {  # wait_listening PID LOG
  for _ in $(seq 100); do
    grep -q '^listening on' "$2" 2>/dev/null && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  die "test server did not start on port $port: $(head -c 300 "$2"; head -c 300 "$2.err" 2>/dev/null)"
}
start_server() {  # start_server ARGS... (quote_server, classical OpenSSL of the host)
  server_log="$work/server.$RANDOM"
  "$server" --port "$port" --data "$data" "$@" >"$server_log" 2>"$server_log.err" &
  server_pid=$!
  wait_listening "$server_pid" "$server_log"
}
start_pq_server() {  # start_pq_server GROUPS (the release OpenSSL)
  server_log="$work/pq-server.$RANDOM"
  "$t/bin/pq_server" "$port" "$t/pki/leaf.pem" "$t/pki/leaf.key" "$1" "$data" \
    >"$server_log" 2>"$server_log.err" &
  server_pid=$!
  wait_listening "$server_pid" "$server_log"
}
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=""
}
dns_pid=""
trap 'stop_server; [ -n "$dns_pid" ] && kill "$dns_pid" 2>/dev/null' EXIT

# An error report: one line on stderr, date and time stamp, the fixed prefix, CR LF ending;
# nothing on stdout; exit status 0.
error_problems() {  # error_problems NAME -> prints problems, one per line
  local name="$1" err="$work/$1.err"
  [ "$(rc "$name")" = 0 ] || echo "exit status $(rc "$name")"
  [ -s "$work/$name.out" ] && echo "unexpected stdout: $(head_of "$name.out")"
  [ "$(wc -l <"$err")" = 1 ] || echo "stderr has $(wc -l <"$err") lines: $(head_of "$name.err")"
  [ "$(tail -c 2 "$err" | od -An -tx1 | tr -d ' ')" = 0d0a ] || echo "stderr does not end in CR LF"
  grep -qaE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} 获取Zelvora牌价错误：' "$err" ||
    echo "not an error report line: $(head_of "$name.err")"
}
# The error text after the time stamp, numbers aside (elapsed milliseconds and library versions
# differ between builds).
error_text() { cut -c21- "$work/$1.err" | tr -d '\r' | sed -E 's/[0-9]+/N/g'; }

# --- host references -----------------------------------------------------------------------------
host_error() {  # host_error NAME SERVER_ARGS...
  local name="$1"; shift
  start_server "$@"; run "host-$name" "$t/bin/host"; stop_server
}
run host-author "$t/bin/host" -author
start_server --ca-dir "$t/pki/trusted"; run host-exchange "$t/bin/host"; stop_server
grep -q USD "$work/host-exchange.out" || die "the host build shows no table: $(head_of host-exchange.err)"
host_error unknown-root --ca-dir "$t/pki/unknown"
host_error tls-1.1 --ca-dir "$t/pki/trusted" --tls-max 1.1
host_error silent --ca-dir "$t/pki/trusted" --silent
same_table() {  # same_table NAME -> problems
  [ "$(rc "$1")" = 0 ] || echo "exit status $(rc "$1")"
  [ -s "$work/$1.err" ] && echo "stderr: $(head_of "$1.err")"
  cmp -s "$work/host-exchange.out" "$work/$1.out" ||
    echo "table differs from the host build's: $(diff "$work/host-exchange.out" "$work/$1.out" | head -n 10)"
}

# --- known answers of libcrypto ------------------------------------------------------------------
kat_case() {  # kat_case LABEL JAIL_ARGS... PROGRAM
  local label="$1"; shift
  run "kat-$label" "$jail" "$@"
  if [ "$(rc "kat-$label")" = 0 ] && grep -qx ok "$work/kat-$label.out"; then pass "$label: libcrypto known answers"
  else fail "$label: libcrypto known answers" "$(head_of "kat-$label.out")" "$(head_of "kat-$label.err")"; fi
}

# --- atomic operations of the toolchain --------------------------------------------------------------
atomics_case() {  # atomics_case LABEL JAIL_ARGS... PROGRAM
  local label="$1"; shift
  run "atomics-$label" "$jail" "$@"
  if [ "$(rc "atomics-$label")" = 0 ] && grep -qx ok "$work/atomics-$label.out"; then
    pass "$label: atomic operations of 1 to 8 bytes, alone and from four threads"
  else
    fail "$label: atomic operations" "$(head_of "atomics-$label.out")" "$(head_of "atomics-$label.err")"
  fi
}

# --- the jailed cases, per target and CPU --------------------------------------------------------
ns=127.0.0.77
"$t/bin/dns_blackhole" "$ns" >"$work/dns.out" 2>"$work/dns.err" &
dns_pid=$!
for _ in $(seq 50); do
  grep -q ready "$work/dns.out" 2>/dev/null && break
  kill -0 "$dns_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q ready "$work/dns.out" || dns_pid=""
printf 'nameserver %s\noptions timeout:30 attempts:1\n' "$ns" >"$work/resolv.conf"
printf '127.0.0.1\tquotes.test\n' >"$work/hosts"
# A router's: its DNS forwarder listens on the loopback.
printf 'nameserver 127.0.0.1\n' >"$work/resolv-router.conf"
printf 'CST-8\n' >"$work/TZ"
netns="$root/tests/release/netns-run.sh"
netns_ok=""
unshare -n "$netns" "$t/bin/dns_responder" probe.test "$work/netns-probe.log" true \
  2>"$work/netns-probe.err" && netns_ok=1

# stamp_problems NAME HOURS T0 T1: the error line's stamp, read as UTC+HOURS, falls between the
# instants T0 and T1 (seconds since the epoch) that bracket the run.
stamp_problems() {
  local stamp at
  stamp="$(head -c 19 "$work/$1.err" | tr / -)"
  at="$(date -u -d "$stamp" +%s 2>/dev/null)" || { echo "no stamp: $(head_of "$1.err")"; return; }
  at=$((at - $2 * 3600))
  if [ "$at" -lt "$3" ] || [ "$at" -gt "$4" ]; then
    echo "stamp $stamp is not in UTC$(printf '%+d' "$2"): the run was between" \
      "$(date -u -d "@$3" '+%F %T') and $(date -u -d "@$4" '+%T') UTC"
  fi
}

jail_cases() {  # jail_cases LABEL PROGRAM NAMED_PROGRAM [--cpu MODEL]   (LABEL: no spaces)
  local l="$1" prog="$2" named_prog="$3"; shift 3
  local j=("$jail" "$@") p=()
  kat_case "$l" "$@" "$t/bin/kat-${l%%-*}"
  atomics_case "$l" "$@" "$t/bin/atomics-${l%%-*}"

  run "$l-author" "${j[@]}" "$prog" -author
  p=()
  [ "$(rc "$l-author")" = 0 ] || p+=("exit status $(rc "$l-author")")
  cmp -s "$work/host-author.out" "$work/$l-author.out" ||
    p+=("differs: $(diff "$work/host-author.out" "$work/$l-author.out" | head -n 10)")
  [ -s "$work/$l-author.err" ] && p+=("stderr: $(head_of "$l-author.err")")
  check "$l: author" "${p[@]}"

  start_server --ca-dir "$t/pki/trusted"
  run "$l-exchange" "${j[@]}" "$prog"
  stop_server
  mapfile -t p < <(same_table "$l-exchange")
  check "$l: exchange" "${p[@]}"

  # The table and the about block written to a pipe whose reader has gone: every write fails,
  # and the run still ends as a normal one (status 0, nothing on stderr), not by SIGPIPE.
  start_server --ca-dir "$t/pki/trusted"
  run "$l-closed-table" "$closed_reader" "${j[@]}" "$prog"
  stop_server
  run "$l-closed-author" "$closed_reader" "${j[@]}" "$prog" -author
  p=()
  for name in "$l-closed-table" "$l-closed-author"; do
    [ "$(rc "$name")" = 0 ] || p+=("$name: exit status $(rc "$name")")
    [ -s "$work/$name.err" ] && p+=("$name: stderr: $(head_of "$name.err")")
  done
  check "$l: a reader that went away" "${p[@]}"

  # A name other than localhost goes through the resolver, which reads the jail's /etc/hosts;
  # without that file the name does not resolve.
  start_server --ca-dir "$t/pki/trusted" --name quotes.test
  run "$l-resolve" "${j[@]}" --hosts "$work/hosts" "$named_prog"
  run "$l-unresolved" "${j[@]}" "$named_prog"
  stop_server
  mapfile -t p < <(same_table "$l-resolve")
  mapfile -t -O "${#p[@]}" p < <(error_problems "$l-unresolved")
  grep -qa 'quotes.test' "$work/$l-unresolved.err" ||
    p+=("without /etc/hosts, the error does not name the host: $(head_of "$l-unresolved.err")")
  check "$l: resolve" "${p[@]}"

  # A name server that never answers makes the lookup hang (30 s here); the program must still
  # end after its 5-second limit instead of waiting for the resolver.
  if [ -z "$dns_pid" ]; then
    skip "$l: hung-resolver" "cannot serve UDP port 53 on $ns: $(head -c 200 "$work/dns.err")"
  else
    local t0 t1 ms
    t0=$(date +%s%N)
    run "$l-hung" "${j[@]}" --resolv "$work/resolv.conf" "$named_prog"
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    mapfile -t p < <(error_problems "$l-hung")
    grep -qa 'time limit exceeded' "$work/$l-hung.err" ||
      p+=("the cause is not the time limit: $(head_of "$l-hung.err")")
    # Waiting for the resolver would take 30 s; the bound leaves room for a loaded machine.
    [ "$ms" -lt 15000 ] || p+=("took $ms ms: the run waited for the resolver")
    check "$l: hung-resolver ($ms ms)" "${p[@]}"
  fi

  # The zone setting as OpenWrt keeps it: the zone string and a line feed in /etc/TZ, no
  # /etc/localtime, no TZ variable. Nothing listens on the port, so the run fails at once.
  local t0 t1 ms
  t0=$(date +%s)
  run "$l-tz-file" env -u TZ "${j[@]}" --tz "$work/TZ" "$prog"
  run "$l-tz-variable" env TZ=UTC0 "${j[@]}" --tz "$work/TZ" "$prog"
  t1=$(date +%s)
  mapfile -t p < <(error_problems "$l-tz-file"; stamp_problems "$l-tz-file" 8 "$t0" "$t1")
  check "$l: /etc/TZ CST-8, no TZ: the stamp is in UTC+8" "${p[@]}"
  mapfile -t p < <(error_problems "$l-tz-variable"; stamp_problems "$l-tz-variable" 0 "$t0" "$t1")
  check "$l: TZ=UTC0 before /etc/TZ: the stamp is in UTC" "${p[@]}"

  # TZ naming a FIFO: the C library would wait in open() for a writer at its first time
  # conversion; the program takes it for a zone file that cannot be read (UTC). Its own small
  # jail, for the FIFO in it; x86_64 only (no emulator in it).
  if [ "${l%%-*}" = x86_64 ]; then
    local fj
    fj="$(mktemp -d "${TMPDIR:-/tmp}/fxq-jail.XXXXXX")"
    cp "$prog" "$fj/program"
    mkfifo "$fj/zone"
    start_server --ca-dir "$t/pki/trusted"
    run "$l-tz-fifo-exchange" env TZ=/zone timeout 20 chroot "$fj" /program
    stop_server
    t0=$(date +%s)
    run "$l-tz-fifo-error" env TZ=/zone timeout 20 chroot "$fj" /program
    t1=$(date +%s)
    rm -rf "$fj"
    mapfile -t p < <(same_table "$l-tz-fifo-exchange")
    mapfile -t -O "${#p[@]}" p < <(error_problems "$l-tz-fifo-error"
      stamp_problems "$l-tz-fifo-error" 0 "$t0" "$t1")
    check "$l: TZ naming a FIFO: the table, and an error stamp in UTC" "${p[@]}"
  fi

  # Names resolved as on a router: a name server on 127.0.0.1, in a network namespace of the
  # test's own, and no /etc/hosts entry. It knows the service's name; asked for any other, it
  # says NXDOMAIN, which must end the run at once (not after the 5-second limit).
  if [ -z "$netns_ok" ]; then
    skip "$l: name server" "no private network namespace: $(head -c 200 "$work/netns-probe.err")"
  else
    run "$l-dns" unshare -n "$netns" "$t/bin/dns_responder" quotes.test "$work/$l-dns.queries" \
      --server "$work/$l-dns.server" "$server" --port "$port" --data "$data" \
      --ca-dir "$t/pki/trusted" --name quotes.test -- \
      "${j[@]}" --resolv "$work/resolv-router.conf" "$named_prog"
    mapfile -t p < <(same_table "$l-dns")
    grep -qx '1 quotes.test' "$work/$l-dns.queries" ||
      p+=("the name server was not asked for quotes.test: $(head -c 200 "$work/$l-dns.queries")")
    check "$l: name server on 127.0.0.1 answers: exchange" "${p[@]}"

    t0=$(date +%s%N)
    run "$l-nxdomain" unshare -n "$netns" "$t/bin/dns_responder" other.test \
      "$work/$l-nxdomain.queries" "${j[@]}" --resolv "$work/resolv-router.conf" "$named_prog"
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    mapfile -t p < <(error_problems "$l-nxdomain")
    grep -qa 'Could not resolve host: quotes.test' "$work/$l-nxdomain.err" ||
      p+=("the cause is not the unknown name: $(head_of "$l-nxdomain.err")")
    grep -qx '1 quotes.test' "$work/$l-nxdomain.queries" ||
      p+=("the name server was not asked: $(head -c 200 "$work/$l-nxdomain.queries")")
    check "$l: NXDOMAIN ($ms ms): $(cut -c21- "$work/$l-nxdomain.err" | tr -d '\r')" "${p[@]}"
  fi

  # Failures: the host build's text, and a cause that names the failure.
  local name cause
  for name in unknown-root tls-1.1 silent; do
    case "$name" in
      unknown-root) cause='unknown authority'; start_server --ca-dir "$t/pki/unknown" ;;
      tls-1.1) cause='protocol version'; start_server --ca-dir "$t/pki/trusted" --tls-max 1.1 ;;
      silent) cause='time limit exceeded'; start_server --ca-dir "$t/pki/trusted" --silent ;;
    esac
    run "$l-$name" "${j[@]}" "$prog"
    stop_server
    mapfile -t p < <(error_problems "$l-$name")
    [ "$(error_text "host-$name")" = "$(error_text "$l-$name")" ] ||
      p+=("host and release texts differ:" "host: $(error_text "host-$name")" "release: $(error_text "$l-$name")")
    grep -qaiE "$cause" "$work/$l-$name.err" || p+=("the cause does not match /$cause/")
    check "$l: $name: $(cut -c21- "$work/$l-$name.err" | tr -d '\r')" "${p[@]}"
  done
}
# cpu_models TARGET: the qemu CPU models each program runs on, the weakest it serves first.
cpu_models() {
  case "$1" in
    mipsel) echo "24Kc 74Kf" ;;
    mips) echo 24Kc ;;
    armv7) echo cortex-a7 ;;
    aarch64) echo cortex-a53 ;;
    i386) echo pentium ;;
    armv5) echo "arm926 pxa270" ;;
  esac
}
for target in $targets; do
  if [ "$target" = x86_64 ]; then
    jail_cases x86_64 "$t/bin/x86_64" "$t/bin/x86_64-named"
    continue
  fi
  for cpu in $(cpu_models "$target"); do
    jail_cases "$target-$cpu" "$t/bin/$target" "$t/bin/$target-named" --cpu "$cpu"
  done
done

# --- post-quantum key exchange on the wire ---------------------------------------------------------
# A leaf for 127.0.0.1 from the test CA, for the server built against the release OpenSSL.
if [ ! -s "$t/pki/leaf.pem" ]; then
  {
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost \
      -keyout "$t/pki/leaf.key" -out "$t/pki/leaf.csr" &&
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$t/pki/leaf.ext" &&
    openssl x509 -req -in "$t/pki/leaf.csr" -CA "$bundle" -CAkey "$t/pki/trusted/ca.key" \
      -CAcreateserial -days 3650 -extfile "$t/pki/leaf.ext" -out "$t/pki/leaf.pem"
  } >"$work/leaf.log" 2>&1 || die "cannot issue the leaf certificate: $(head -c 300 "$work/leaf.log")"
fi
# Group numbers: X25519MLKEM768 4588, X25519 29, P-256 23, P-384 24, P-521 25.
offered="hello supported_groups=4588,29,23,24,25 key_shares=4588,29"
wire_case() {  # wire_case ID LABEL SERVER_GROUPS EXPECTED_GROUP JAIL_ARGS... PROGRAM
  local id="$1" l="$2" groups="$3" want="$4"; shift 4
  local p=()
  start_pq_server "$groups"
  run "$id" "$jail" "$@"
  stop_server
  mapfile -t p < <(same_table "$id")
  local log
  log="$(grep -v '^listening' "$server_log")"
  [ "$log" = "$offered"$'\n'"agreed group=$want hellos=1" ] ||
    p+=("server saw:" "$log" "expected:" "$offered" "agreed group=$want hellos=1")
  check "$l" "${p[@]}"
}
for g in "post-quantum X25519MLKEM768 X25519MLKEM768" "classical X25519:P-256:P-384:P-521 x25519"; do
  read -r kind groups want <<<"$g"
  wire_case "wire-$kind-x86_64" "x86_64: $kind server ($groups) agrees on $want, no retry" \
    "$groups" "$want" "$t/bin/x86_64"
  for target in $targets; do
    [ "$target" = x86_64 ] && continue
    cpu="$(cpu_models "$target" | cut -d' ' -f1)"
    wire_case "wire-$kind-$target" "$target-$cpu: $kind server ($groups) agrees on $want, no retry" \
      "$groups" "$want" --cpu "$cpu" "$t/bin/$target"
  done
done

# --- files opened by the x86_64 program -------------------------------------------------------------
# Only name resolution and the time zone may read files: no CA file or folder, no openssl.cnf,
# even with the environment pointing at them.
opened_problems() {  # opened_problems NAME PROGRAM
  local log="$work/$1.strace" probe="$work/probe"
  mkdir -p "$probe/certs"
  cp "$bundle" "$probe/cert.pem"
  printf 'openssl_conf = x\n[x]\n' >"$probe/openssl.cnf"
  "${run_env[@]}" SSL_CERT_FILE="$probe/cert.pem" SSL_CERT_DIR="$probe/certs" \
    CURL_CA_BUNDLE="$probe/cert.pem" OPENSSL_CONF="$probe/openssl.cnf" \
    strace -f -qq -e trace=%file -o "$log" "$2" >"$work/$1.out" 2>"$work/$1.err"
  grep -v '^[0-9]* *execve(' "$log" | grep -o '"[^"]*"' | tr -d '"' | sort -u |
    grep -vxE '/etc/hosts|/etc/resolv.conf|/etc/TZ|/etc/localtime|(/usr)?/share/zoneinfo/.*|/etc/zoneinfo/.*' |
    sed 's/^/opened: /'
  grep -q USD "$work/$1.out" || [ "$1" != opened-exchange ] || echo "no table: $(head_of "$1.err")"
}
if command -v strace >/dev/null; then
  start_server --ca-dir "$t/pki/trusted"
  mapfile -t p < <(opened_problems opened-exchange "$t/bin/x86_64")
  stop_server
  mapfile -t -O "${#p[@]}" p < <(opened_problems opened-named "$t/bin/x86_64-named")
  check "x86_64: opens no file but /etc/hosts, /etc/resolv.conf and the zone file" "${p[@]}"
else
  skip "x86_64: files opened" "strace is not installed"
fi

# --- the end-to-end suite against the x86_64 program ------------------------------------------------
e2e="$host_build/e2e_test"
if [ -x "$e2e" ]; then
  # The port the suite's own server takes: the programs must be built for that one.
  e2e_port="$(sed -n 's/^FXQ_E2E_PORT:STRING=//p' "$host_build/CMakeCache.txt")"
  [ -n "$e2e_port" ] || die "no FXQ_E2E_PORT in $host_build/CMakeCache.txt"
  e2e_ca="$host_build/tests/e2e/ca/ca.pem"
  # The values tests/e2e gives its own programs.
  e2e_settings=(-DFXQUOTE_WEBSITE_ORIGIN=https://www.bank.test
    -DFXQUOTE_ABOUT_WEBSITE=https://about.test -DFXQUOTE_ABOUT_NAME=测试程序
    -DFXQUOTE_ABOUT_QQ=12345 -DFXQUOTE_ABOUT_EMAIL=test@example.test
    -DFXQUOTE_ROOT_BUNDLE="$e2e_ca")
  # A tree of their own: their about values would otherwise stay in the other tree's cache.
  build x86_64 "$dir" "$t/tree-x86_64-e2e" "$t/bin/x86_64-e2e" "${e2e_settings[@]}" \
    -DFXQUOTE_SERVICE_ORIGIN="https://127.0.0.1:$e2e_port"
  build x86_64 "$dir" "$t/tree-x86_64-e2e" "$t/bin/x86_64-e2e-named" "${e2e_settings[@]}" \
    -DFXQUOTE_SERVICE_ORIGIN="https://quotes.fxq-e2e.test:$e2e_port"
  FXQ_E2E_BIN="$t/bin/x86_64-e2e" FXQ_E2E_NAMED_BIN="$t/bin/x86_64-e2e-named" FXQ_E2E_STATIC=1 \
    "$e2e" >"$work/e2e.log" 2>&1
  e2e_rc=$?
  summary="$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$work/e2e.log" | tr '\n' ' ')"
  if [ "$e2e_rc" = 0 ]; then pass "x86_64: end-to-end suite: $summary"
  else fail "x86_64: end-to-end suite (log: $work/e2e.log)" "$(grep -E '^\[  FAILED' "$work/e2e.log" | head -n 20)"; fi
else
  skip "x86_64: end-to-end suite" "$e2e not built"
fi
finish
