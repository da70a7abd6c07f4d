#!/usr/bin/env bash
# Runs a static program inside a chroot that holds only the program (one for another CPU with
# its emulator, qemu-ARCH) and, if asked, an /etc/hosts, /etc/resolv.conf or /etc/TZ: no /lib,
# no /dev, no /proc, no other /etc file.
# Plain `qemu-mipsel -L DIR` would silently fall back to the host's files; the chroot proves
# that the program reads nothing from the host.
# Usage: jail-run.sh [--hosts FILE] [--resolv FILE] [--tz FILE] [--cpu MODEL] PROGRAM [ARGS...]
#   --hosts FILE  copied to /etc/hosts in the jail
#   --resolv FILE copied to /etc/resolv.conf in the jail
#   --tz FILE     copied to /etc/TZ in the jail (a router's zone setting)
#   --cpu MODEL   passed to qemu as -cpu MODEL (programs for another CPU)
# The emulator is qemu-ARCH-static on PATH. Exit status is the program's.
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
# The ELF header says which emulator the program needs: its machine (bytes 18-19, in the file's
# own byte order, byte 5), that byte order and its class (byte 4: 32 or 64 bits).
elf_byte() { od -An -tu1 -j"$1" -N1 "$program" | tr -d ' '; }
if [ "$(elf_byte 5)" = 2 ]; then machine=$(($(elf_byte 18) * 256 + $(elf_byte 19)))
else machine=$(($(elf_byte 19) * 256 + $(elf_byte 18))); fi
emulated=""
case "$machine:$(elf_byte 5):$(elf_byte 4)" in
  8:1:1) emulated=mipsel ;;
  8:2:1) emulated=mips ;;
  8:1:2) emulated=mips64el ;;
  8:2:2) emulated=mips64 ;;
  3:1:1) emulated=i386 ;;
  40:1:1) emulated=arm ;;
  40:2:1) emulated=armeb ;;
  183:1:2) emulated=aarch64 ;;
  20:2:1) emulated=ppc ;;
  21:2:2) emulated=ppc64 ;;
  243:1:2) emulated=riscv64 ;;
  258:1:2) emulated=loongarch64 ;;
  62:1:2) ;;  # x86_64: the build machine's own
  *) echo "jail-run.sh: no emulator for ELF machine $machine" >&2; exit 69 ;;
esac
if [ -n "$emulated" ]; then
  qemu="$(command -v "qemu-$emulated-static" || true)"
  [ -x "$qemu" ] || { echo "jail-run.sh: qemu-$emulated-static not found" >&2; exit 69; }
fi

jail="$(mktemp -d "${TMPDIR:-/tmp}/fxq-jail.XXXXXX")"
trap 'rm -rf "$jail"' EXIT
[ -n "$emulated" ] && cp "$qemu" "$jail/qemu"
cp "$program" "$jail/program"
if [ -n "$hosts$resolv$tz" ]; then mkdir "$jail/etc"; fi
if [ -n "$hosts" ]; then cp "$hosts" "$jail/etc/hosts"; fi
if [ -n "$resolv" ]; then cp "$resolv" "$jail/etc/resolv.conf"; fi
if [ -n "$tz" ]; then cp "$tz" "$jail/etc/TZ"; fi
args=()
if [ -n "$emulated" ]; then
  args=(/qemu)
  [ -n "$cpu" ] && args+=(-cpu "$cpu")
fi
args+=(/program)
set +e
chroot "$jail" "${args[@]}" "$@"
rc=$?
set -e
exit $rc
