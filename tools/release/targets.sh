# shellcheck shell=sh
# The release targets: the one list of them, and each one's build settings. Sourced by
# prepare.sh (the settings), tools/package/arches.sh and mk/release.mk (the list). POSIX sh, so
# that make's shell can read it too.
#   x86_64  PCs and x86 routers;
#   mipsel  MIPS32 (release 1, so that the BCM47xx/BCM63xx cores run it as well as the 24K and
#           74K; against release 2 an exchange takes the same instructions, within 0.1 %, and
#           the program 0.04 % more bytes: bench/README.md),
#           little-endian, o32, soft-float (runs with or without an FPU and needs no FPU
#           emulation in the kernel), position-dependent code without abicalls;
#   mips    the same, big-endian;
#   armv7   ARMv7-A, hard-float ABI with VFPv3-D16 only (the FPU subset every ARMv7 router CPU
#           has; NEON code in libcrypto is chosen at run time where the CPU has it);
#   aarch64 ARMv8-A;
#   i386    32-bit x86 from the Pentium (i586) on: no MMX, SSE or CMOV in the compiled code
#           (Geode and other Pentium-class boards); libcrypto's assembly picks its MMX and SSE2
#           paths at run time where the CPU has them;
#   armv5   ARMv5TE, EABI soft-float: every ARM core OpenWrt builds for that has no VFPv3
#           (ARM926, XScale, ARM11, and the Cortex-A7/A9 chips without an FPU). ARMv5 has no
#           ldrex/strex: atomics go through the kernel's helpers (see prepare.sh).
#   armeb   the same, big-endian (BE32, as ARMv5 is): the XScale of ixp4xx. lld learnt to write
#           big-endian ARM code in 17: this target links with a later lld than it compiles with.
#   mips64  MIPS64r2, big-endian, n64, soft-float (Octeon, malta): position-independent, as n64
#           code normally is (the MIPS32 programs' form without abicalls is not tried for n64);
#   mips64el the same, little-endian;
#   powerpc 32-bit PowerPC, soft-float, for the e500v2 (no classic FPU) and the 440/464 cores:
#           barriers as msync (e500v2 has no lwsync), no isel (the 440 has none), no SPE;
#   powerpc64 64-bit big-endian PowerPC (ELFv2, as musl requires), hard-float: the e5500;
#   riscv64 RV64GC, lp64d;
#   loongarch64 LoongArch64 (LA464 and later), lp64d: clang 16 and LLVM 16's runtimes (14 knows
#           no LoongArch), lld 19 (16 links no LoongArch), musl 1.2.5 (the first with it).
# shellcheck disable=SC2034 # used by the scripts that source this file
release_targets="x86_64 mipsel mips armv7 aarch64 i386 armv5 armeb mips64 mips64el powerpc powerpc64 riscv64 loongarch64"

# target_settings TARGET: sets, for one target,
#   TRIPLE            the clang target;
#   ARCH_FLAGS        the code-generation flags every object is built with;
#   RT_ARCH           the architecture name clang gives compiler-rt's files;
#   DEB_ARCH          the Debian arch whose kernel UAPI headers the sysroot takes (the kernel's
#                     headers are the same for both MIPS byte orders: Debian's mipsel ones serve
#                     mips as well, Debian having no big-endian MIPS port any more; likewise
#                     amd64's serve i386 and armhf's armv5: one kernel arch, the same headers);
#                     cross:ARCH takes them from Debian's linux-libc-dev-ARCH-cross instead, for
#                     the arches whose own package is not in Debian's main archive; all, from the
#                     next release's package, which holds every arch's;
#   KERNEL_MULTIARCH  where that package keeps its asm/ headers;
#   OPENSSL_TARGET    OpenSSL's Configure target, and any option only that target needs;
#   GNU_AS            the GNU assembler OpenSSL's assembly goes through instead of clang's own
#                     (empty: clang's), see prepare.sh;
#   LLVM_MAJOR        the clang, lld and LLVM runtimes version (Debian's clang-N packages and the
#                     llvm-toolchain-N source);
#   LLD_MAJOR         the lld version (Debian's lld-N package): LLVM_MAJOR's unless set;
#   MUSL_SERIES       the musl release (Debian's musl source of that version).
# Returns 1 for an unknown target.
# MIPS code is position-dependent without abicalls: the o32 PIC convention (each call through
# the GOT and $t9, $gp set up in every prologue and reloaded after every call) costs about a
# sixth of the code, and a static program has no use for it. No $gp-relative small data either:
# clang 14 fails to select it for some string constants.
# shellcheck disable=SC2034 # used by the scripts that source this file
target_settings() {
  GNU_AS="" LLVM_MAJOR=14 MUSL_SERIES=1.2.3 LLD_MAJOR=""
  case "$1" in
    x86_64)
      TRIPLE=x86_64-linux-musl; ARCH_FLAGS=""; RT_ARCH=x86_64; DEB_ARCH=amd64
      KERNEL_MULTIARCH=x86_64-linux-gnu; OPENSSL_TARGET=linux-x86_64 ;;
    mipsel)
      TRIPLE=mipsel-linux-musl; ARCH_FLAGS="-march=mips32 -msoft-float -mno-abicalls -mno-gpopt"
      RT_ARCH=mipsel; DEB_ARCH=mipsel; KERNEL_MULTIARCH=mipsel-linux-gnu
      OPENSSL_TARGET=linux-mips32; GNU_AS=mipsel-linux-gnu-as ;;
    mips)
      TRIPLE=mips-linux-musl; ARCH_FLAGS="-march=mips32 -msoft-float -mno-abicalls -mno-gpopt"
      RT_ARCH=mips; DEB_ARCH=mipsel; KERNEL_MULTIARCH=mipsel-linux-gnu
      OPENSSL_TARGET=linux-mips32; GNU_AS=mips-linux-gnu-as ;;
    armv7)
      TRIPLE=armv7-linux-musleabihf; ARCH_FLAGS="-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard"
      RT_ARCH=armhf; DEB_ARCH=armhf; KERNEL_MULTIARCH=arm-linux-gnueabihf
      OPENSSL_TARGET=linux-armv4 ;;
    aarch64)
      TRIPLE=aarch64-linux-musl; ARCH_FLAGS="-march=armv8-a"; RT_ARCH=aarch64; DEB_ARCH=arm64
      KERNEL_MULTIARCH=aarch64-linux-gnu; OPENSSL_TARGET=linux-aarch64 ;;
    i386)
      TRIPLE=i386-linux-musl; ARCH_FLAGS="-march=i586"; RT_ARCH=i386; DEB_ARCH=amd64
      KERNEL_MULTIARCH=x86_64-linux-gnu; OPENSSL_TARGET=linux-x86 ;;
    armv5)
      TRIPLE=arm-linux-musleabi; ARCH_FLAGS="-march=armv5te -marm -mfloat-abi=soft"; RT_ARCH=arm
      DEB_ARCH=armhf; KERNEL_MULTIARCH=arm-linux-gnueabihf; OPENSSL_TARGET=linux-armv4 ;;
    armeb)
      TRIPLE=armeb-linux-musleabi; ARCH_FLAGS="-march=armv5te -marm -mfloat-abi=soft"; RT_ARCH=arm
      DEB_ARCH=armhf; KERNEL_MULTIARCH=arm-linux-gnueabihf; OPENSSL_TARGET=linux-armv4
      LLD_MAJOR=19 ;;
    mips64|mips64el)
      TRIPLE=$1-linux-musl; ARCH_FLAGS="-march=mips64r2 -mabi=64 -msoft-float"; RT_ARCH=$1
      DEB_ARCH=cross:$1; KERNEL_MULTIARCH=$1-linux-gnuabi64; OPENSSL_TARGET=linux64-mips64
      GNU_AS=$1-linux-gnuabi64-as ;;
    powerpc)
      # clang 14 defines neither _SOFT_FLOAT nor __NO_FPRS__ for -msoft-float, as GCC does:
      # musl's headers and assembly (fenv, setjmp) choose their soft-float forms by the first,
      # libunwind leaves the FPU's registers alone by the second (an e500v2 has none).
      TRIPLE=powerpc-linux-musl; RT_ARCH=powerpc
      ARCH_FLAGS="-mcpu=e500 -mno-spe -mno-isel -msoft-float -D_SOFT_FLOAT -D__NO_FPRS__"
      DEB_ARCH=cross:powerpc; KERNEL_MULTIARCH=powerpc-linux-gnu; OPENSSL_TARGET=linux-ppc ;;
    powerpc64)
      TRIPLE=powerpc64-linux-musl; ARCH_FLAGS="-mcpu=e5500"; RT_ARCH=powerpc64
      DEB_ARCH=cross:ppc64; KERNEL_MULTIARCH=powerpc64-linux-gnu; OPENSSL_TARGET=linux-ppc64 ;;
    riscv64)
      # lld 14 cannot relax: objects must not ask for it.
      TRIPLE=riscv64-linux-musl; ARCH_FLAGS="-march=rv64gc -mabi=lp64d -mno-relax"
      RT_ARCH=riscv64; DEB_ARCH=cross:riscv64; KERNEL_MULTIARCH=riscv64-linux-gnu
      OPENSSL_TARGET=linux64-riscv64 ;;
    loongarch64)
      TRIPLE=loongarch64-linux-musl; ARCH_FLAGS="-march=la464 -mabi=lp64d"; RT_ARCH=loongarch64
      DEB_ARCH=all; KERNEL_MULTIARCH=loongarch64-linux-gnu; LLVM_MAJOR=16 MUSL_SERIES=1.2.5
      LLD_MAJOR=19
      # OpenSSL's LoongArch assembly is written for the vector extensions, which clang 16's
      # assembler does not know (17's does): its C code instead.
      OPENSSL_TARGET="linux64-loongarch64 no-asm" ;;
    *) return 1 ;;
  esac
  LLD_MAJOR="${LLD_MAJOR:-$LLVM_MAJOR}"
}
