# shellcheck shell=bash
# Which package arches each release program serves, and how the tests run it. Sourced by the
# package scripts; the one place this map is kept.
#
# openwrt_arches: the OpenWrt package arches (opkg and apk alike) a program is packaged for.
#   x86_64  static x86-64 program.
#   i386    i586 (Pentium) and later, no MMX/SSE in the compiled code: i386_pentium-mmx (x86
#           legacy and Geode) and i386_pentium4 (x86 generic); libcrypto picks its SSE2 code at
#           run time.
#   mipsel  MIPS32 (release 1) little-endian soft-float: the 24K (with or without FPU) and 74K
#           cores and the BCM47xx MIPS32 ones.
#   mips    MIPS32 (release 1) big-endian soft-float: the 24K (ath79 and the like), the 4KEc
#           (Realtek switches) and the BCM63xx/BMIPS MIPS32 cores.
#   armv7   ARMv7-A, hard-float ABI, FPU limited to vfpv3-d16, the subset every ARMv7 arch name
#           below guarantees: vfpv3 and vfpv4 (with or without NEON) all include vfpv3-d16.
#           Being static, the program depends on no library's float ABI, only on the CPU and a
#           kernel with VFP enabled, which these names promise.
#   armv5   ARMv5TE soft-float (EABI), for every ARM name that promises no VFPv3: the ARMv5
#           and ARMv6 cores (arm926ej-s, xscale, mpcore, arm1176jzf-s) and the Cortex-A7/A9
#           chips without an FPU (MT7629, the Broadcom Northstar BCM4708/4709 routers). Being
#           soft-float and static, it needs no FPU and no float ABI of any library.
#   armeb   the same, big-endian: the XScale of ixp4xx (armeb_xscale).
#   aarch64 ARMv8-A generic, which Cortex-A53 and every later core run (up to the Pi 5's
#           Cortex-A76).
#   mips64  MIPS64r2 n64 big-endian soft-float: Cavium Octeon (EdgeRouter) and malta.
#   mips64el the same, little-endian: malta.
#   powerpc 32-bit PowerPC soft-float, with only the barriers and instructions both cores have:
#           the e500v2 of mpc85xx (no classic FPU) and the 464FP of apm821xx.
#   powerpc64 64-bit big-endian PowerPC (ELFv2): the e5500 of qoriq.
#   riscv64 RV64GC.
#   loongarch64 LoongArch64 (LA464 and later).
# unserved_arches: the OpenWrt 24.10/25.12 package arches no program serves, and why.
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
  [mipsel]="mipsel_24kc mipsel_24kc_24kf mipsel_74kc mipsel_mips32"
  [mips]="mips_24kc mips_4kec mips_mips32"
  [armv7]="arm_cortex-a5_vfpv4 arm_cortex-a7_neon-vfpv4 arm_cortex-a7_vfpv4 arm_cortex-a8_vfpv3 arm_cortex-a9_neon arm_cortex-a9_vfpv3-d16 arm_cortex-a15_neon-vfpv4"
  [aarch64]="aarch64_cortex-a53 aarch64_cortex-a72 aarch64_cortex-a76 aarch64_generic"
  [i386]="i386_pentium-mmx i386_pentium4"
  [armv5]="arm_arm926ej-s arm_xscale arm_mpcore arm_arm1176jzf-s_vfp arm_cortex-a7 arm_cortex-a9"
  [armeb]="armeb_xscale"
  [mips64]="mips64_octeonplus mips64_mips64r2"
  [mips64el]="mips64el_mips64r2"
  [powerpc]="powerpc_8548 powerpc_464fp"
  [powerpc64]="powerpc64_e5500"
  [riscv64]="riscv64_riscv64"
  [loongarch64]="loongarch64_generic"
)
# shellcheck disable=SC2034
declare -A unserved_arches=(
  [arm_fa526]="ARMv4 (Gemini): musl needs ARMv4T or later"
)
declare -A deb_arch=([x86_64]=amd64 [aarch64]=arm64)
declare -A qemu_cpu=([x86_64]="" [mipsel]=4Kc [mips]=4Kc [armv7]=cortex-a7 [aarch64]=cortex-a53
                     [i386]=pentium [armv5]=arm926 [armeb]=pxa255 [mips64]=MIPS64R2-generic
                     [mips64el]=MIPS64R2-generic [powerpc]=e500v2 [powerpc64]=e5500 [riscv64]=rv64
                     [loongarch64]=la464)
declare -A qemu_name=([mipsel]=mipsel [mips]=mips [armv7]=arm [aarch64]=aarch64 [i386]=i386
                      [armv5]=arm [armeb]=armeb [mips64]=mips64 [mips64el]=mips64el [powerpc]=ppc
                      [powerpc64]=ppc64 [riscv64]=riscv64 [loongarch64]=loongarch64)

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
