#!/usr/bin/env bash
# Tests of the fully static release programs (tools/release), against loopback HTTPS services:
#   - the deliverables: static, stripped, of the kind and within the size budget the table of
#     targets below gives (the MIPS ones soft-float, the ARMv7 one hard-float with nothing
#     beyond VFPv3-D16, the ARMv5 one soft-float ARMv5TE); the i386 one without instructions
#     beyond i586 outside libcrypto's assembly;
#   - known-answer vectors of each target's libcrypto (its assembly code included), and the
#     atomic operations of each target's toolchain (ARMv5's go through the kernel's helpers);
#   - in a chroot jail that holds nothing but the program (and, for another CPU, its qemu, on
#     the CPU model of the weakest device it serves, and for mipsel on 74Kf as well, which has
#     an FPU), the table of jailed cases below: -author and a full exchange, both
#     byte-identical to the host build's; a reader of the output that has gone away;
#     /etc/hosts resolution; a hung resolver; a name server on 127.0.0.1 in a private network
#     namespace (answer and NXDOMAIN); the zone setting of /etc/TZ and TZ in the error line's
#     stamp; unknown root, TLS 1.1 server and silent server;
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
# shellcheck source=tools/package/arches.sh
. "$root/tools/package/arches.sh"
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

# --- the targets ----------------------------------------------------------------------------------
# What each target's program must be, one line per target. The list of targets and their build
# settings are in tools/release/targets.sh; the CPU model of the weakest device each one serves,
# which its jailed cases run on first, is its qemu_cpu in tools/package/arches.sh. Fields,
# between |:
#   budget  its size budget in bytes: its size when the budget was last set plus about 1.5 %,
#           so that growth shows at once. The MIPS32 and ARM programs go to routers with little
#           flash: theirs never exceed 3,300,000 bytes (the 64-bit and PowerPC boards have
#           more). Raise a budget only for a feature worth the bytes.
#   kind    what it is, in "a static stripped KIND executable"
#   file    what file(1) says of it, from the start
#   abi     a function that checks more of its ELF attributes (- none)
#   cpus    more CPU models to run it on, besides the weakest (- none): the MIPS32 programs are
#           soft-float, and must run as well where there is an FPU (74Kf)
# target | budget  | kind                              | file                                         | abi           | cpus
target_table='
x86_64   | 4588000 | x86-64                            | ELF 64-bit LSB executable, x86-64            | -             | -
mipsel   | 3181000 | soft-float little-endian MIPS32   | ELF 32-bit LSB executable, MIPS, MIPS32 version | mips_soft_abi | 74Kf
mips     | 3176000 | soft-float big-endian MIPS32      | ELF 32-bit MSB executable, MIPS, MIPS32 version | mips_soft_abi | -
armv7    | 2833000 | hard-float ARMv7-A                | ELF 32-bit LSB executable, ARM, EABI5        | armv7_d16_abi | -
aarch64  | 3257000 | ARMv8-A                           | ELF 64-bit LSB executable, ARM aarch64       | -             | -
i386     | 3771000 | i386                              | ELF 32-bit LSB executable, Intel 80386       | -             | -
armv5    | 2819000 | soft-float ARMv5TE                | ELF 32-bit LSB executable, ARM, EABI5        | armv5_soft_abi | pxa270
armeb    | 2822000 | soft-float big-endian ARMv5TE     | ELF 32-bit MSB executable, ARM, EABI5        | armv5_soft_abi | arm926
mips64   | 3696000 | soft-float big-endian MIPS64r2 n64 | ELF 64-bit MSB executable, MIPS, MIPS64 rel2 | mips_soft_abi | Octeon68XX
mips64el | 3696000 | soft-float little-endian MIPS64r2 n64 | ELF 64-bit LSB executable, MIPS, MIPS64 rel2 | mips_soft_abi | -
powerpc  | 3750000 | soft-float 32-bit PowerPC         | ELF 32-bit MSB executable, PowerPC           | -             | 440epx
powerpc64 | 3968000 | big-endian 64-bit PowerPC ELFv2  | ELF 64-bit MSB executable, 64-bit PowerPC    | -             | -
riscv64  | 2742000 | RV64GC                            | ELF 64-bit LSB executable, UCB RISC-V        | -             | -
loongarch64 | 2968000 | LoongArch64                    | ELF 64-bit LSB executable, LoongArch         | -             | -
'
# rows TABLE: its lines with the fields between | and no blanks around them; no comments.
rows() { sed -E '/^[[:space:]]*(#|$)/d; s/[[:space:]]*\|[[:space:]]*/|/g; s/^[[:space:]]+|[[:space:]]+$//g' <<<"$1"; }
declare -A budget_of kind_of elf_of abi_of cpus_of
while IFS='|' read -r target b k f a c; do
  budget_of[$target]=$b kind_of[$target]=$k elf_of[$target]=$f abi_of[$target]=$a cpus_of[$target]=$c
done < <(rows "$target_table")
for target in $targets; do
  [ -n "${budget_of[$target]:-}" ] || die "no line for $target in the table of targets"
  [ -n "${qemu_cpu[$target]+set}" ] || die "no qemu_cpu for $target in tools/package/arches.sh"
done
# cpu_models TARGET: the qemu CPU models its program runs on, the weakest it serves first;
# nothing when the host runs it.
cpu_models() {
  [ -n "${qemu_cpu[$1]}" ] || return 0
  echo "${qemu_cpu[$1]}"
  [ "${cpus_of[$1]}" = - ] || echo "${cpus_of[$1]}"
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
# The soft-float ABI, and no .pdr sections.
# shellcheck disable=SC2317  # called through the table of targets
mips_soft_abi() {  # mips_soft_abi FILE
  local attrs
  attrs="$(readelf -A "$1" 2>&1)"
  grep -q 'FP ABI: Soft float' <<<"$attrs" || echo "FP ABI is not soft float: $(grep 'FP ABI' <<<"$attrs")"
  grep -qi 'bad attribute' <<<"$attrs" && echo "readelf -A: $(grep -i 'bad attribute' <<<"$attrs")"
  readelf -SW "$1" | grep -q ' \.pdr ' && echo "still has .pdr sections"
}
# ARMv7-A, arguments in VFP registers, and no instruction of the FPU that only some of the
# served CPUs have: no register above d15 (VFPv3-D16).
# shellcheck disable=SC2317  # called through the table of targets
armv7_d16_abi() {  # armv7_d16_abi FILE
  local attrs
  attrs="$(readelf -A "$1" 2>&1)"
  grep -q 'Tag_CPU_arch: v7$' <<<"$attrs" || echo "not ARMv7: $(grep 'Tag_CPU_arch:' <<<"$attrs")"
  grep -q 'Tag_ABI_VFP_args: VFP registers' <<<"$attrs" ||
    echo "not the hard-float ABI: $(grep 'Tag_ABI_VFP_args' <<<"$attrs")"
  grep -q 'Tag_FP_arch: VFPv3-D16$' <<<"$attrs" ||
    echo "FPU beyond VFPv3-D16: $(grep 'Tag_FP_arch' <<<"$attrs")"
}
# ARMv5TE, soft-float: no VFP argument passing; nothing of ARMv6 or later in the attributes.
# shellcheck disable=SC2317  # called through the table of targets
armv5_soft_abi() {  # armv5_soft_abi FILE
  local attrs
  attrs="$(readelf -A "$1" 2>&1)"
  grep -q 'Tag_CPU_arch: v5TE$' <<<"$attrs" || echo "not ARMv5TE: $(grep 'Tag_CPU_arch:' <<<"$attrs")"
  grep -q 'Tag_ABI_VFP_args: VFP registers' <<<"$attrs" && echo "uses the hard-float ABI"
}
# target_problems TARGET FILE: the checks of one target's program.
target_problems() {
  static_problems "$2" "${elf_of[$1]}"
  [ -f "$2" ] && [ "${abi_of[$1]}" != - ] && "${abi_of[$1]}" "$2"
}
target_kind() { echo "static stripped ${kind_of[$1]} executable"; }
for target in $targets; do
  mapfile -t p < <(target_problems "$target" "$deliverables/fxquote-$target-linux")
  check "$target deliverable is a $(target_kind "$target")" "${p[@]}"
done
for target in $targets; do
  bin="$deliverables/fxquote-$target-linux"
  [ -f "$bin" ] || continue  # reported above
  size="$(stat -c %s "$bin")" p=()
  [ "$size" -le "${budget_of[$target]}" ] || p=("$size bytes, $((size - budget_of[$target])) over")
  check "$target deliverable is at most ${budget_of[$target]} bytes" "${p[@]}"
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

# Instructions some served CPU lacks may appear only in code that asks the CPU before it takes
# such a path (libcrypto's assembly, above all); the link map tells which input each instruction
# came from.
# isa_limits TARGET sets, for a target whose compiled code is so limited (returns 1 otherwise):
#   isa_what     what the instructions are;
#   isa_objdump  a disassembler of its machine code;
#   isa_bad      a Python regular expression over the mnemonic (and the operands) that finds them;
#   isa_allowed  a Python regular expression over the link map's input names: the inputs that ask.
isa_limits() {
  case "$1" in
    # A Pentium (i586): SSE, MMX, the Pentium Pro's additions (cmov, fcmov, fcomi, long NOPs)
    # and later ones.
    i386)
      isa_what="beyond i586" isa_objdump=objdump
      isa_allowed='libcrypto\.a\(libcrypto-lib-[^)]*(x86|586)[^)]*\.o\)$'
      isa_bad='%[xyz]?mm\d|^(cmov|fcmov|f?u?comip?|[slm]fence|clflush|movnti|prefetch|popcnt|'
      isa_bad+='lzcnt|movbe|crc32|rdrand|rdseed|f?emms|nop[lw]|endbr|fx(save|rstor)|[ls]dmxcsr)' ;;
    # The e500v2 has no classic FPU and no lwsync (an illegal instruction there), the 440/464
    # no isel; neither has AltiVec, and only the e500 has SPE. musl's setjmp saves the SPE
    # registers where the kernel says the CPU has them (the disassembler reads SPE as AltiVec).
    powerpc)
      isa_what="that the e500v2 or the 440 lacks" isa_objdump=llvm-objdump-14
      isa_allowed='libcrypto\.a\(libcrypto-lib-[^)]*ppc[^)]*\.o\)$|libc\.a\((set|long)jmp\.lo\)$'
      isa_bad='^((l|st)f|f[a-z]|m[ft]fs|lwsync|isel|ev|(l|st)v[ex]|v[a-z])' ;;
    *) return 1 ;;
  esac
}
isa_problems() {  # isa_problems PROGRAM LINK_MAP (after isa_limits)
  "$isa_objdump" -d --no-show-raw-insn "$1" | python3 -c '
import bisect, re, sys
starts, ends, names = [], [], []
for line in open(sys.argv[1]):
    m = re.match(r"\s*([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\d+\s+(\S.*):\(", line)
    if m:
        starts.append(int(m[1], 16)); ends.append(int(m[1], 16) + int(m[2], 16)); names.append(m[3])
order = sorted(range(len(starts)), key=starts.__getitem__)
starts, ends, names = [starts[i] for i in order], [ends[i] for i in order], [names[i] for i in order]
what, bad, allowed = sys.argv[2], re.compile(sys.argv[3]), re.compile(sys.argv[4])
found = {}
for line in sys.stdin:
    m = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
    if not m or not (bad.search(m[2]) or bad.search(m[3])):
        continue
    i = bisect.bisect_right(starts, int(m[1], 16)) - 1
    where = names[i] if i >= 0 and int(m[1], 16) < ends[i] else "no input section"
    if not allowed.search(where):
        found.setdefault(where, []).append(m[2])
for where, ops in sorted(found.items()):
    print("%d %s (%s) in %s" % (len(ops), what, " ".join(sorted(set(ops))[:6]), where))
' "$2" "$isa_what" "$isa_bad" "$isa_allowed"
}
for target in $targets; do
  isa_limits "$target" || continue
  mapfile -t p < <(isa_problems "$t/bin/$target-named" "$t/tree-$target/fxquote.map")
  check "$target: no instruction $isa_what outside code that asks the CPU first" "${p[@]}"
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
# Every run is stopped after this many seconds, so that a run that never ends fails instead of
# holding up the tests. Far above anything a run takes on a loaded machine: the programs end by
# their own 5-second limit, the slowest fault below (a resolver that waits 60 s) ends in a
# minute.
run_limit=180
# run NAME COMMAND... -> $work/NAME.out, NAME.err, NAME.rc
run() {
  local name="$1"; shift
  "${run_env[@]}" timeout -k 10 "$run_limit" "$@" >"$work/$name.out" 2>"$work/$name.err"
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

# ready PID LOG TEXT: waits until LOG has a line that starts with TEXT, while PID lives. A
# helper that has not started in a minute never will: they start in well under a second.
ready() {
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -le "$end" ]; do
    grep -q "^$3" "$2" 2>/dev/null && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
server_pid="" server_log=""
wait_listening() {  # wait_listening PID LOG
  ready "$1" "$2" 'listening on' ||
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

status_problems() {  # status_problems NAME: unless the exit status is 0, what it was
  case "$(rc "$1")" in
    0) ;;
    124) echo "did not end in $run_limit s: stopped" ;;
    *) echo "exit status $(rc "$1")" ;;
  esac
}
# Exit status 0 and nothing on stderr.
clean_problems() {  # clean_problems NAME -> prints problems, one per line
  status_problems "$1"
  [ -s "$work/$1.err" ] && echo "stderr: $(head_of "$1.err")"
}
# A clean run that printed what the host build's run REF printed.
same_problems() {  # same_problems NAME REF
  clean_problems "$1"
  cmp -s "$work/$2.out" "$work/$1.out" ||
    echo "stdout differs from the host build's: $(diff "$work/$2.out" "$work/$1.out" | head -n 10)"
}
same_table() { same_problems "$1" host-exchange; }
# An error report: one line on stderr, date and time stamp, the fixed prefix, CR LF ending;
# nothing on stdout; exit status 0.
error_problems() {  # error_problems NAME -> prints problems, one per line
  local name="$1" err="$work/$1.err"
  status_problems "$name"
  [ -s "$work/$name.out" ] && echo "unexpected stdout: $(head_of "$name.out")"
  [ "$(wc -l <"$err")" = 1 ] || echo "stderr has $(wc -l <"$err") lines: $(head_of "$name.err")"
  [ "$(tail -c 2 "$err" | od -An -tx1 | tr -d ' ')" = 0d0a ] || echo "stderr does not end in CR LF"
  grep -qaE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} 获取Zelvora牌价错误：' "$err" ||
    echo "not an error report line: $(head_of "$name.err")"
}
# The error line without its stamp.
error_line() { cut -c21- "$work/$1.err" | tr -d '\r'; }
# The error text after the time stamp, numbers aside (elapsed milliseconds and library versions
# differ between builds).
error_text() { error_line "$1" | sed -E 's/[0-9]+/N/g'; }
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

# --- host references -----------------------------------------------------------------------------
run host-author "$t/bin/host" -author
start_server --ca-dir "$t/pki/trusted"; run host-exchange "$t/bin/host"; stop_server
grep -q USD "$work/host-exchange.out" || die "the host build shows no table: $(head_of host-exchange.err)"
host_error() {  # host_error NAME SERVER_ARGS...
  local name="$1"; shift
  start_server "$@"; run "host-$name" "$t/bin/host"; stop_server
}
host_error unknown-root --ca-dir "$t/pki/unknown"
host_error tls-1.1 --ca-dir "$t/pki/trusted" --tls-max 1.1
host_error silent --ca-dir "$t/pki/trusted" --silent

# --- what the jailed cases meet ------------------------------------------------------------------
# A name server that never answers; the resolver is told to wait for it as long as it can
# (musl's limit, 60 s), far beyond the program's 5-second limit.
ns=127.0.0.77
"$t/bin/dns_blackhole" "$ns" >"$work/dns.out" 2>"$work/dns.err" &
dns_pid=$!
ready "$dns_pid" "$work/dns.out" ready || dns_pid=""
printf 'nameserver %s\noptions timeout:60 attempts:1\n' "$ns" >"$work/resolv.conf"
printf '127.0.0.1\tquotes.test\n' >"$work/hosts"
# A router's: its DNS forwarder listens on the loopback.
printf 'nameserver 127.0.0.1\n' >"$work/resolv-router.conf"
printf 'CST-8\n' >"$work/TZ"
netns="$root/tests/release/netns-run.sh"
netns_ok=""
unshare -n "$netns" "$t/bin/dns_responder" probe.test "$work/netns-probe.log" true \
  2>"$work/netns-probe.err" && netns_ok=1

# --- the jailed cases, per target and CPU --------------------------------------------------------
# One line per run; the runs of one check are consecutive lines with the same name. Fields,
# between |:
#   name     the check's, after "LABEL: "; {ms} becomes the time the run took, {error} its error
#            line without the stamp
#   run      its outputs: $work/LABEL-RUN.out, .err, .rc
#   needs    what this machine must offer, else the check is skipped: blackhole (the name
#            server that never answers), netns (a private network namespace); native: for a
#            program the host runs without an emulator only (- nothing)
#   network  what the run meets on the network:
#              -                   nothing listens on the port (PROG fails at once)
#              CA [ARGS]           quote_server with ARGS, its leaf issued by the test CA
#                                  named CA (trusted or unknown)
#              router NAME [CA ARGS]  in a private network namespace of its own, a name server
#                                  on 127.0.0.1 that knows NAME only (NXDOMAIN for any other),
#                                  and that quote_server
#   command  its words: JAIL is jail-run.sh (with the CPU model), PROG and NAMED the programs
#            for https://127.0.0.1 and https://quotes.test, KAT the libcrypto tests, ATOMICS
#            the toolchain's atomic operations, CLOSED
#            closed_reader, FIFO_JAIL a jail with the program and a FIFO /zone; @FILE is
#            $work/FILE
#   expect   what the run must show, between ;:
#              ok             exit status 0, nothing on stderr
#              line=TEXT      ok, and stdout has the line TEXT
#              same=REF       ok, and stdout is the same as the host run REF's
#              error          an error report (error_problems)
#              cause=ERE      stderr matches ERE
#              host-text=REF  the error text (numbers aside) is the host run REF's
#              stamp=HOURS    the error line's stamp is in UTC+HOURS
#              asked=NAME     the name server was asked for the address of NAME
#              within=S       the run ended within S seconds
jail_table='
libcrypto known answers | kat          | -     | -       | JAIL KAT          | line=ok
atomic operations of 1 to 8 bytes, alone and from four threads | atomics | - | - | JAIL ATOMICS | line=ok
author                  | author       | -     | -       | JAIL PROG -author | same=host-author
exchange                | exchange     | -     | trusted | JAIL PROG         | same=host-exchange

# The table and the about block written to a pipe whose reader has gone: every write fails, and
# the run still ends as a normal one (status 0, nothing on stderr), not by SIGPIPE.
a reader that went away | closed-table  | - | trusted | CLOSED JAIL PROG         | ok
a reader that went away | closed-author | - | -       | CLOSED JAIL PROG -author | ok

# A name other than localhost goes through the resolver, which reads /etc/hosts in the jail;
# without that file the name does not resolve, and the error names the host.
resolve | resolve    | - | trusted --name quotes.test | JAIL --hosts @hosts NAMED | same=host-exchange
resolve | unresolved | - | trusted --name quotes.test | JAIL NAMED                | error; cause=quotes\.test

# A name server that never answers makes the lookup hang for 60 s; the program must still end
# by its 5-second limit instead of waiting for the resolver. The bound lies halfway: far above
# 5 s on a loaded machine under emulation, far below the 60 s of a run that waits.
hung-resolver ({ms} ms) | hung | blackhole | - | JAIL --resolv @resolv.conf NAMED | error; cause=time limit exceeded; within=30

# The zone setting as OpenWrt keeps it: the zone string and a line feed in /etc/TZ, no
# /etc/localtime, no TZ variable; TZ, when set, comes first.
/etc/TZ CST-8, no TZ: the stamp is in UTC+8 | tz-file     | - | - | env -u TZ JAIL --tz @TZ PROG   | error; stamp=8
TZ=UTC0 before /etc/TZ: the stamp is in UTC | tz-variable | - | - | env TZ=UTC0 JAIL --tz @TZ PROG | error; stamp=0

# TZ naming a FIFO: the C library would wait in open() for a writer at its first time
# conversion; the program takes it for a zone file that cannot be read (UTC). Its own small
# jail, for the FIFO in it, without an emulator.
TZ naming a FIFO: the table, and an error stamp in UTC | tz-fifo-exchange | native | trusted | env TZ=/zone chroot FIFO_JAIL /program | same=host-exchange
TZ naming a FIFO: the table, and an error stamp in UTC | tz-fifo-error    | native | -       | env TZ=/zone chroot FIFO_JAIL /program | error; stamp=0

# Names resolved as on a router: a name server on 127.0.0.1, in a network namespace of its
# own, and no /etc/hosts entry. Asked for a name it does not know, it says NXDOMAIN,
# which must end the run at once: the cause is the unknown name, not the time limit.
name server on 127.0.0.1 answers: exchange | dns      | netns | router quotes.test trusted --name quotes.test | JAIL --resolv @resolv-router.conf NAMED | same=host-exchange; asked=quotes.test
NXDOMAIN ({ms} ms): {error}                | nxdomain | netns | router other.test                             | JAIL --resolv @resolv-router.conf NAMED | error; cause=Could not resolve host: quotes\.test; asked=quotes.test

# Failures: the same text as the host build, and a cause that names the failure.
unknown-root: {error} | unknown-root | - | unknown               | JAIL PROG | error; host-text=host-unknown-root; cause=unknown authority
tls-1.1: {error}      | tls-1.1      | - | trusted --tls-max 1.1 | JAIL PROG | error; host-text=host-tls-1.1; cause=protocol version
silent: {error}       | silent       | - | trusted --silent      | JAIL PROG | error; host-text=host-silent; cause=time limit exceeded
'
# expect_problems NAME T0 T1 EXPECTATION: T0 and T1 bracket the run, in nanoseconds.
expect_problems() {
  local name="$1" t0="$2" t1="$3" key="${4%%=*}" value="${4#*=}"
  case "$key" in
    ok) clean_problems "$name" ;;
    line) clean_problems "$name"
      grep -qx "$value" "$work/$name.out" || echo "no line $value on stdout: $(head_of "$name.out")" ;;
    same) same_problems "$name" "$value" ;;
    error) error_problems "$name" ;;
    cause) grep -qaE "$value" "$work/$name.err" ||
      echo "the cause does not match /$value/: $(head_of "$name.err")" ;;
    host-text) [ "$(error_text "$value")" = "$(error_text "$name")" ] ||
      printf '%s\n' "host and release texts differ:" "host: $(error_text "$value")" \
        "release: $(error_text "$name")" ;;
    stamp) stamp_problems "$name" "$value" "$((t0 / 1000000000))" "$((t1 / 1000000000))" ;;
    asked) grep -qx "1 $value" "$work/$name.queries" ||
      echo "the name server was not asked for $value: $(head -c 200 "$work/$name.queries")" ;;
    within) [ $(((t1 - t0) / 1000000)) -lt $((value * 1000)) ] ||
      echo "took $(((t1 - t0) / 1000000)) ms, more than $value s" ;;
    *) echo "no such expectation: $4" ;;
  esac
}

# The steps of one run of jail_cases, which reads and sets its variables.
# unmet NEEDS: sets skip_reason or left_out when this machine or program lacks what a run needs.
unmet() {
  case "$1" in
    -) ;;
    blackhole) [ -n "$dns_pid" ] ||
      skip_reason="cannot serve UDP port 53 on $ns: $(head -c 200 "$work/dns.err")" ;;
    netns) [ -n "$netns_ok" ] ||
      skip_reason="no private network namespace: $(head -c 200 "$work/netns-probe.err")" ;;
    native) [ -z "$cpu" ] || left_out=1 ;;
    *) die "no such need in the table of jailed cases: $1" ;;
  esac
}
# network NETWORK: starts the quote server, or begins cmd with the private network around it.
network() {
  local net
  read -ra net <<<"$1"
  case "${net[0]}" in
    -) ;;
    router)
      cmd=(unshare -n "$netns" "$t/bin/dns_responder" "${net[1]}" "$work/$id.queries")
      [ ${#net[@]} -le 2 ] || cmd+=(--server "$work/$id.server" "$server" --port "$port"
        --data "$data" --ca-dir "$t/pki/${net[2]}" "${net[@]:3}" --) ;;
    *) start_server --ca-dir "$t/pki/${net[0]}" "${net[@]:1}" ;;
  esac
}
# command_words WORDS: adds the command to cmd.
command_words() {
  local words word
  read -ra words <<<"$1"
  for word in "${words[@]}"; do
    case "$word" in
      JAIL) cmd+=("${j[@]}") ;;
      PROG) cmd+=("$t/bin/$target") ;;
      NAMED) cmd+=("$t/bin/$target-named") ;;
      KAT) cmd+=("$t/bin/kat-$target") ;;
      ATOMICS) cmd+=("$t/bin/atomics-$target") ;;
      CLOSED) cmd+=("$closed_reader") ;;
      FIFO_JAIL)
        if [ -z "$fj" ]; then
          fj="$(mktemp -d "${TMPDIR:-/tmp}/fxq-jail.XXXXXX")"
          { cp "$t/bin/$target" "$fj/program" && mkfifo "$fj/zone"; } ||
            die "cannot make the jail with a FIFO in $fj"
        fi
        cmd+=("$fj") ;;
      @*) cmd+=("$work/${word#@}") ;;
      *) cmd+=("$word") ;;
    esac
  done
}
# end_check: reports the check gathered so far: its name with the last run's time and error
# line in it, and its problems.
end_check() {
  [ -n "$check" ] || return 0
  if [ -n "$left_out" ]; then :
  elif [ -n "$skip_reason" ]; then
    skip "$l: $(sed -E 's/ \(\{ms\} ms\)//; s/: \{error\}$//' <<<"$check")" "$skip_reason"
  else
    check="${check//\{ms\}/$ms}"
    check "$l: ${check//\{error\}/$(error_line "$last")}" "${p[@]}"
  fi
  check="" p=() skip_reason="" left_out=""
}

jail_cases() {  # jail_cases TARGET [CPU]   (no CPU: the host runs the program)
  local target="$1" cpu="${2:-}"
  local l="$target${cpu:+-$cpu}" j=("$jail") fj="" rows row
  [ -n "$cpu" ] && j+=(--cpu "$cpu")
  # The check being gathered: its name, its problems, why it is skipped or left out, its last
  # run and the time that run took.
  local check="" p=() skip_reason="" left_out="" last="" ms=0
  local name id needs net command expect cmd t0 t1 exps e
  mapfile -t rows < <(rows "$jail_table")
  for row in "${rows[@]}"; do
    IFS='|' read -r name id needs net command expect <<<"$row"
    [ "$name" = "$check" ] || { end_check; check="$name"; }
    [ -z "$skip_reason$left_out" ] && unmet "$needs"
    [ -z "$skip_reason$left_out" ] || continue
    id="$l-$id" cmd=()
    network "$net"
    command_words "$command"
    t0=$(date +%s%N)
    run "$id" "${cmd[@]}"
    t1=$(date +%s%N)
    stop_server
    last="$id" ms=$(((t1 - t0) / 1000000))
    IFS=';' read -ra exps <<<"$expect"
    for e in "${exps[@]}"; do
      read -r e <<<"$e"
      mapfile -t -O "${#p[@]}" p < <(expect_problems "$id" "$t0" "$t1" "$e" | sed "s/^/${id#"$l"-}: /")
    done
  done
  end_check
  [ -z "$fj" ] || rm -rf "$fj"
}
for target in $targets; do
  models="$(cpu_models "$target")"
  if [ -z "$models" ]; then
    jail_cases "$target"
    continue
  fi
  for cpu in $models; do jail_cases "$target" "$cpu"; done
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
  for target in $targets; do
    cpu="$(cpu_models "$target" | head -n 1)" cpu_args=()
    [ -z "$cpu" ] || cpu_args=(--cpu "$cpu")
    wire_case "wire-$kind-$target" "$target${cpu:+-$cpu}: $kind server ($groups) agrees on $want, no retry" \
      "$groups" "$want" "${cpu_args[@]}" "$t/bin/$target"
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
