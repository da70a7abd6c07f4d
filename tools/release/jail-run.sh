#!/usr/bin/env bash
# Runs a static program inside a chroot that holds only the program (a mipsel one with the
# emulator, qemu-mipsel) and, if asked, an /etc/hosts, /etc/resolv.conf or /etc/TZ: no /lib, no
# /dev, no /proc, no other /etc file.
# Plain `qemu-mipsel -L DIR` would silently fall back to the host's files; the chroot proves
# that the program reads nothing from the host.
# Usage: jail-run.sh [--hosts FILE] [--resolv FILE] [--tz FILE] [--cpu MODEL] PROGRAM [ARGS...]
#   --hosts FILE  copied to /etc/hosts in the jail
#   --resolv FILE copied to /etc/resolv.conf in the jail
#   --tz FILE     copied to /etc/TZ in the jail (a router's zone setting)
#   --cpu MODEL   passed to qemu as -cpu MODEL (mipsel programs)
# Environment: QEMU_MIPSEL (default: qemu-mipsel-static on PATH). Exit status is the program's.
set -euo pipefail
hosts="" resolv="" tz="" cpu=""
while [ $# -gt 0 ]; do
  case "$1" in
    --hosts) hosts="$2"; shift 2 ;;
    --resolv) resolv="$2"; shift 2 ;;
    --tz) tz="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: jail-run.sh [--hosts FILE] [--resolv FILE] [--tz FILE] [--cpu MODEL] PROGRAM [ARGS...]" >&2; exit 64; }
program="$1"; shift
# ELF machine 8 is MIPS: run it under the emulator; anything else runs natively.
mips=""
[ "$(od -An -tu2 -j18 -N2 "$program" | tr -d ' ')" = 8 ] && mips=1
if [ -n "$mips" ]; then
  qemu="${QEMU_MIPSEL:-$(command -v qemu-mipsel-static || true)}"
  [ -x "$qemu" ] || { echo "jail-run.sh: qemu-mipsel-static not found" >&2; exit 69; }
fi

jail="$(mktemp -d "${TMPDIR:-/tmp}/fxq-jail.XXXXXX")"
trap 'rm -rf "$jail"' EXIT
[ -n "$mips" ] && cp "$qemu" "$jail/qemu"
cp "$program" "$jail/program"
if [ -n "$hosts$resolv$tz" ]; then mkdir "$jail/etc"; fi
if [ -n "$hosts" ]; then cp "$hosts" "$jail/etc/hosts"; fi
if [ -n "$resolv" ]; then cp "$resolv" "$jail/etc/resolv.conf"; fi
if [ -n "$tz" ]; then cp "$tz" "$jail/etc/TZ"; fi
args=()
if [ -n "$mips" ]; then
  args=(/qemu)
  [ -n "$cpu" ] && args+=(-cpu "$cpu")
fi
args+=(/program)
set +e
chroot "$jail" "${args[@]}" "$@"
rc=$?
set -e
exit $rc
