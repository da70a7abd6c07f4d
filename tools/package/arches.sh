# shellcheck shell=bash
# Which package arches each release program serves, and how the tests run it. Sourced by the
# package scripts; the one place this map is kept.
#
# openwrt_arches: the OpenWrt package arches (opkg and apk alike) a program is packaged for.
#   x86_64  static x86-64 program.
#   mipsel  MIPS32r2 little-endian soft-float: every mipsel_24kc device, with or without FPU.
#   mips    MIPS32r2 big-endian soft-float: mips_24kc (ath79 and the like).
#   armv7   ARMv7-A, hard-float ABI, FPU limited to vfpv3-d16, the subset every ARMv7 arch name
#           below guarantees: vfpv3 and vfpv4 (with or without NEON) all include vfpv3-d16.
#           Being static, the program depends on no library's float ABI, only on the CPU and a
#           kernel with VFP enabled, which these names promise. Left out: arm_cortex-a7 and
#           arm_cortex-a9 (no FPU promised; BCM4708-class Cortex-A9 chips have none) and the
#           ARMv5/ARMv6 names (arm_arm926ej-s, arm_arm1176jzf-s_vfp, arm_mpcore, arm_fa526,
#           arm_xscale), which cannot run ARMv7 code.
#   aarch64 ARMv8-A generic, which Cortex-A53 and every later core run.
# deb_arch: the Debian arch of the .deb made from a program (none for the router-only ones).
# qemu_cpu: the weakest CPU a program serves, the model the tests run it on under qemu-user
#   (empty: the host runs it natively).
# The programs: tools/release/targets.sh keeps the list.
# shellcheck source=tools/release/targets.sh
. "$(dirname "${BASH_SOURCE[0]}")/../release/targets.sh"
# shellcheck disable=SC2034 # used by the scripts that source this file
all_targets=$release_targets
# shellcheck disable=SC2034
declare -A openwrt_arches=(
  [x86_64]="x86_64"
  [mipsel]="mipsel_24kc"
  [mips]="mips_24kc"
  [armv7]="arm_cortex-a5_vfpv4 arm_cortex-a7_neon-vfpv4 arm_cortex-a7_vfpv4 arm_cortex-a8_vfpv3 arm_cortex-a9_neon arm_cortex-a9_vfpv3-d16 arm_cortex-a15_neon-vfpv4"
  [aarch64]="aarch64_cortex-a53 aarch64_cortex-a72 aarch64_generic"
)
declare -A deb_arch=([x86_64]=amd64 [aarch64]=arm64)
declare -A qemu_cpu=([x86_64]="" [mipsel]=24Kc [mips]=24Kc [armv7]=cortex-a7 [aarch64]=cortex-a53)
declare -A qemu_name=([mipsel]=mipsel [mips]=mips [armv7]=arm [aarch64]=aarch64)

# The program target an OpenWrt arch or a Debian arch belongs to.
target_of_arch() {
  local t a
  for t in "${!openwrt_arches[@]}"; do
    for a in ${openwrt_arches[$t]}; do [ "$a" = "$1" ] && { echo "$t"; return 0; }; done
  done
  for t in "${!deb_arch[@]}"; do [ "${deb_arch[$t]}" = "$1" ] && { echo "$t"; return 0; }; done
  return 1
}

# The command prefix that runs a program of target $1 on this host (qemu-user or nothing).
runner_of() {
  [ -n "${qemu_cpu[$1]}" ] && echo "qemu-${qemu_name[$1]}-static -cpu ${qemu_cpu[$1]}"
  return 0
}

# Package file names in dist/.
ipk_name() { echo "fxquote_${2}_${1}.ipk"; }
apk_name() { echo "fxquote_${2}_${1}.apk"; }
deb_name() { echo "fxquote_${2}_${1}.deb"; }
