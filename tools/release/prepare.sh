#!/usr/bin/env bash
# Builds, for one target, everything a fully static release program links against, from Debian
# source packages, cached under DIR (default build-release):
#   DIR/src/              sources shared by every target (downloaded once, patched once);
#   DIR/TARGET/bin/       cc and c++: clang + lld (LLVM_MAJOR) set up for the target;
#   DIR/TARGET/resource/  a private clang resource directory (compiler-rt builtins, crtbegin/end);
#   DIR/TARGET/sysroot/   musl, kernel UAPI headers, libunwind, libc++abi, libc++, zlib,
#                         OpenSSL, libcurl: static archives only.
# TARGET is one of tools/release/targets.sh, which holds each target's settings.
# Each piece (a piece_* function below) leaves a stamp holding the hash of its recipe: the text of
# its function, of every function and script of this folder it names (and those they name), the
# target's settings, the source versions, and the recipes of the pieces before it. A second run
# does no network or compile work; a changed recipe rebuilds that piece and what follows it.
# Usage: [JOBS=N] prepare.sh TARGET [DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tools/release/targets.sh
. "$here/targets.sh"
target="${1:?usage: prepare.sh TARGET [DIR] (TARGET: $release_targets)}"
target_settings "$target" ||
  { echo "prepare.sh: unknown target $target ($release_targets)" >&2; exit 64; }
RELEASE_DIR="$(mkdir -p "${2:-build-release}" && cd "${2:-build-release}" && pwd)"
export RELEASE_DIR
JOBS="${JOBS:-2}"
SRC="$RELEASE_DIR/src"
T="$RELEASE_DIR/$target"
S="$T/sysroot"
R="$T/resource"
log() { echo "release[$target]: $*"; }
# recipe_of FUNCTION...: the text of each FUNCTION, of every function of this script it names, and
# of every script of this folder it names, followed through what those name in turn: what a stamp
# must cover for a change anywhere in a piece's recipe to rebuild it.
recipe_of() {
  local -A seen=()
  local todo=("$@") f g body
  while [ ${#todo[@]} -gt 0 ]; do
    f="${todo[0]}" && todo=("${todo[@]:1}")
    [ -z "${seen[$f]:-}" ] || continue
    seen[$f]=1
    if [[ "$f" == */* ]]; then body="$(cat "$f")"; else body="$(declare -f "$f")"; fi
    printf '%s\n' "$body"
    for g in $(declare -F | cut -d' ' -f3); do
      grep -qw -- "$g" <<<"$body" && todo+=("$g")
    done
    # shellcheck disable=SC2016  # the literal text $here/NAME, as the script writes it
    while read -r g; do todo+=("$here/${g#\$here/}"); done < <(grep -o '\$here/[A-Za-z0-9_.-]*' <<<"$body" | sort -u)
  done
  return 0
}

# Size first: every library is built for size, with sections the final link can drop.
OPT_FLAGS="-Os -ffunction-sections -fdata-sections"
# lib_flags: the optimisation of zlib, OpenSSL and libcurl. On x86_64 the size limit does not
# bind and start-up speed counts (parsing the root bundle is mostly libcrypto's ASN.1 code), so
# they are built for speed there.
lib_flags() {
  if [ "$target" = x86_64 ]; then echo "-O2 -ffunction-sections -fdata-sections"
  else echo "$OPT_FLAGS"; fi
}

# The target's source packages: folder under SRC, package, version pattern. The newest version
# that matches and that the mirror still serves is taken (a security update's files can vanish
# while older versions remain). Only the target's own are fetched, and only their versions are
# in its stamps.
#   musl 1.2.3 and llvm-toolchain-14 (runtimes only): bookworm; musl 1.2.5: trixie;
#   llvm-toolchain-16: bookworm; zlib and curl 7.88: bookworm; openssl 3.5: trixie (bookworm's
#   3.0 has no ML-KEM).
SOURCES=("musl-$MUSL_SERIES musl $MUSL_SERIES-*"
         "llvm-toolchain-$LLVM_MAJOR llvm-toolchain-$LLVM_MAJOR 1:$LLVM_MAJOR.*"
         "zlib zlib 1:1.2.13*" "openssl openssl 3.5.*" "curl curl 7.88.*")

# --- host packages -------------------------------------------------------------------------------
# The targets are prepared side by side: one installer at a time (apt takes a lock and fails
# rather than waiting for it).
(
  flock 8
  "$here/../install-deps.sh" "clang-$LLVM_MAJOR" "lld-$LLD_MAJOR" "llvm-$LLVM_MAJOR" \
    binutils-mipsel-linux-gnu \
    binutils-mips-linux-gnu binutils-mips64-linux-gnuabi64 binutils-mips64el-linux-gnuabi64 \
    qemu-user-static \
    dpkg-dev patch make file xz-utils ninja-build cmake perl </dev/null
) 8>"$RELEASE_DIR/.install-lock"

# --- sources, shared by the targets (one fetcher at a time) ---------------------------------------
# fetch_source DIR PACKAGE PATTERN: downloads the newest matching version that downloads into
# SRC/DIR and records it in SRC/DIR/version.
fetch_source() {
  local d="$1" pkg="$2" pattern="$3" v
  [ -s "$SRC/$d/version" ] && return 0
  for v in $("$here/apt.sh" apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' |
             sort -u | sort -r -V); do
    # shellcheck disable=SC2254
    case "$v" in $pattern) ;; *) continue ;; esac
    rm -rf "${SRC:?}/$d" && mkdir -p "$SRC/$d"
    if (cd "$SRC/$d" && "$here/apt.sh" apt-get source -q --download-only "$pkg=$v" >fetch.log 2>&1); then
      echo "$v" >"$SRC/$d/version"
      log "source $pkg $v"
      return 0
    fi
  done
  echo "release: no version $pattern of the $pkg source package could be fetched" >&2
  return 1
}
# unpack_source DIR: SRC/DIR/tree, Debian's patches applied.
unpack_source() {
  local d="$SRC/$1" dsc
  [ "$(cat "$d/tree.done" 2>/dev/null)" = "$unpack_recipe" ] && return 0
  dsc="$(ls "$d"/*.dsc)"
  rm -rf "$d/tree"
  dpkg-source --no-check -x "$dsc" "$d/tree" >"$d/unpack.log"
  echo "$unpack_recipe" >"$d/tree.done"
}
# The LLVM source is large: only the runtime subtrees are unpacked, and only the parts of
# Debian's patches that touch them are applied.
LLVM_PARTS=(compiler-rt libunwind libcxxabi libcxx runtimes cmake llvm/cmake llvm/utils/llvm-lit)
unpack_llvm() {  # unpack_llvm DIR
  local d="$SRC/$1" orig deb top p
  [ "$(cat "$d/tree.done" 2>/dev/null)" = "$unpack_recipe" ] && return 0
  orig="$(ls "$d"/*.orig.tar.xz)"; deb="$(ls "$d"/*.debian.tar.xz)"
  rm -rf "$d/tree" && mkdir -p "$d/tree"
  top="$(tar -tJf "$orig" 2>/dev/null | head -n1 | cut -d/ -f1 || true)"
  # shellcheck disable=SC2046  # one path argument per runtime part
  tar -xJf "$orig" -C "$d/tree" --strip-components=1 \
    $(printf "$top/%s " "${LLVM_PARTS[@]}") 2>/dev/null || true
  tar -xJf "$deb" -C "$d/tree"
  # shellcheck disable=SC2013  # Debian's patch names hold no blanks
  for p in $(sed 's/#.*//' "$d/tree/debian/patches/series"); do
    "$here/filter-patch.sh" "${LLVM_PARTS[@]}" <"$d/tree/debian/patches/$p" >"$d/part.patch"
    [ -s "$d/part.patch" ] || continue
    patch -d "$d/tree" -p1 -s -N --no-backup-if-mismatch <"$d/part.patch" >>"$d/patch.log" 2>&1 ||
      { echo "release: Debian patch $p does not apply to the runtime subtrees" >&2; exit 1; }
  done
  echo "$unpack_recipe" >"$d/tree.done"
}
# A source tree is unpacked again when the recipe that unpacks it changes.
unpack_recipe="$({ recipe_of unpack_source unpack_llvm; echo "${LLVM_PARTS[*]}"; } | sha256sum | cut -c1-16)"
mkdir -p "$SRC"
exec 9>"$SRC/.lock"
flock 9
source_dirs=()
for entry in "${SOURCES[@]}"; do
  read -r d pkg pattern <<<"$entry"
  fetch_source "$d" "$pkg" "$pattern"
  case "$pkg" in llvm-toolchain-*) unpack_llvm "$d" ;; *) unpack_source "$d" ;; esac
  source_dirs+=("$d")
done
# Kernel headers: a linux-libc-dev for each Debian arch a target takes them from, fetched once
# (a new target's arch is added beside the others).
mkdir -p "$SRC/debs"
for t in $release_targets; do
  arch="$(target_settings "$t" && echo "$DEB_ARCH")"
  case "$arch" in
    cross:*) ls "$SRC"/debs/linux-libc-dev-"${arch#cross:}"-cross_*.deb >/dev/null 2>&1 ||
      (cd "$SRC/debs" && "$here/apt.sh" apt-get download -q "linux-libc-dev-${arch#cross:}-cross" >>fetch.log 2>&1) ;;
    all) ls "$SRC"/debs/linux-libc-dev_*_all.deb >/dev/null 2>&1 ||
      (cd "$SRC/debs" && "$here/apt.sh" apt-get download -q "linux-libc-dev/trixie" >>fetch.log 2>&1) ;;
    *) ls "$SRC"/debs/linux-libc-dev_*_"$arch".deb >/dev/null 2>&1 ||
      (cd "$SRC/debs" && "$here/apt.sh" apt-get download -q "linux-libc-dev:$arch" >>fetch.log 2>&1) ;;
  esac
done
flock -u 9
LLVM="$SRC/llvm-toolchain-$LLVM_MAJOR/tree"
srcdir() { echo "$SRC/$1/tree"; }

# --- stamps ---------------------------------------------------------------------------------------
mkdir -p "$T/stamp"
chain="$unpack_recipe"
settings="$(declare -p TRIPLE ARCH_FLAGS RT_ARCH DEB_ARCH KERNEL_MULTIARCH OPENSSL_TARGET GNU_AS \
  LLVM_MAJOR LLD_MAJOR MUSL_SERIES OPT_FLAGS)"
# step NAME: runs piece_NAME unless its stamp matches the recipe chain so far (see the top).
step() {
  local name="$1" want start
  want="$(printf '%s\n' "$chain" "$target" "$settings" "$(recipe_of "piece_$name")" \
            "$(cd "$SRC" && cat "${source_dirs[@]/%//version}")" | sha256sum | cut -c1-16)"
  chain="$want"
  if [ "$(cat "$T/stamp/$name" 2>/dev/null)" = "$want" ]; then return 0; fi
  log "building $name"
  start=$SECONDS
  rm -f "$T/stamp/$name"
  "piece_$name"
  log "$name built in $((SECONDS - start)) s"
  echo "$want" >"$T/stamp/$name"
}

# --- the compiler drivers --------------------------------------------------------------------------
piece_toolchain() {
  # shellcheck disable=SC2115  # T is set at the top (set -u)
  rm -rf "$T/bin" "$R" "$T/empty"
  mkdir -p "$T/bin" "$R/lib/linux" "$T/empty"
  # Clang's own headers (stddef.h, intrinsics) in the private resource directory.
  ln -s "$("clang-$LLVM_MAJOR" -print-resource-dir)/include" "$R/include"
  # --gcc-toolchain points at an empty folder: clang would otherwise take the host's cross GCC
  # installation (glibc headers and start files) even with --sysroot.
  local common="--target=$TRIPLE $ARCH_FLAGS --sysroot=$S -resource-dir=$R --gcc-toolchain=$T/empty"
  # Source paths in assertion texts and __FILE__ strings name the cache folder, not where this
  # checkout happens to sit, so a clone elsewhere builds the same bytes.
  common+=" -ffile-prefix-map=$RELEASE_DIR=/build-release"
  common+=" --rtlib=compiler-rt --unwindlib=libunwind -static -Qunused-arguments"
  common+=" -fuse-ld=lld --ld-path=/usr/lib/llvm-$LLD_MAJOR/bin/ld.lld"
  if [ -n "$GNU_AS" ]; then
    # clang 14's integrated assembler drops the LO16 half of `la` in OpenSSL's MIPS assembly
    # (a lone R_MIPS_GOT16: wrong tables, wrong digests). OpenSSL's build sets FXQ_GNU_AS=1 to
    # send its assembly files through GNU as instead.
    ln -s "$(command -v "$GNU_AS")" "$T/bin/as"
    common+=" -B$T/bin"
  fi
  local tool
  for tool in cc c++; do
    {
      echo '#!/bin/sh'
      echo "# $tool for $TRIPLE: static, musl, compiler-rt, libunwind$([ $tool = c++ ] && echo ', libc++')."
      if [ -n "$GNU_AS" ]; then
        echo 'extra='
        # shellcheck disable=SC2016  # the wrapper script's own expansions, written literally
        echo 'if [ "${FXQ_GNU_AS:-}" = 1 ]; then'
        # shellcheck disable=SC2016  # the wrapper script's own expansions, written literally
        echo '  for a in "$@"; do case "$a" in *.S|*.s) extra=-fno-integrated-as ;; esac; done'
        echo 'fi'
      fi
      case " $ARCH_FLAGS " in
        *" -mno-abicalls "*)
          # Without abicalls clang refuses -fPIC, which some build systems add on their own
          # (OpenSSL's library flags, crtbegin): code for a static program needs none.
          # shellcheck disable=SC2016  # the wrapper script's own expansions, written literally
          echo 'for a in "$@"; do shift; case "$a" in -fPIC|-fpic|-fPIE|-fpie) ;; *) set -- "$@" "$a" ;; esac; done' ;;
      esac
      if [ $tool = cc ]; then
        echo "exec clang-$LLVM_MAJOR $common \${extra:-} \"\$@\""
      else
        echo "exec clang++-$LLVM_MAJOR $common -stdlib=libc++ -nostdinc++ -isystem $S/usr/include/c++/v1 \${extra:-} \"\$@\""
      fi
    } >"$T/bin/$tool"
    chmod +x "$T/bin/$tool"
  done
  for tool in ar ranlib nm objcopy strip readelf; do ln -s "$(command -v "llvm-$tool-$LLVM_MAJOR")" "$T/bin/$tool"; done
}
CC="$T/bin/cc" CXX="$T/bin/c++"
AR="$T/bin/ar" RANLIB="$T/bin/ranlib"

# --- kernel headers ---------------------------------------------------------------------------------
piece_headers() {
  rm -rf "$S" && mkdir -p "$S/usr/include" "$S/usr/lib"
  local x="$T/debs" deb i asm
  rm -rf "$x" && mkdir -p "$x"
  case "$DEB_ARCH" in
    cross:*) deb="$(ls "$SRC"/debs/linux-libc-dev-"${DEB_ARCH#cross:}"-cross_*.deb)"
             i="$x/usr/$KERNEL_MULTIARCH/include" asm="$x/usr/$KERNEL_MULTIARCH/include/asm" ;;
    # musl looks for asm/ in the plain include folder, not in Debian's multiarch one.
    *) deb="$(ls "$SRC"/debs/linux-libc-dev_*_"$DEB_ARCH".deb)"
       i="$x/usr/include" asm="$x/usr/include/$KERNEL_MULTIARCH/asm" ;;
  esac
  dpkg-deb -x "$deb" "$x"
  # Copied as files: the all-arch package's asm/ files are links into /usr/lib.
  cp -RL "$i/linux" "$i/asm-generic" "$S/usr/include/"
  [ -d "$i/mtd" ] && cp -RL "$i/mtd" "$S/usr/include/"
  cp -RL "$asm" "$S/usr/include/asm"
  rm -rf "$x"
}
piece_musl() {
  local b="$T/build/musl" orig src
  orig="$(srcdir "musl-$MUSL_SERIES")" src="$orig"
  rm -rf "$b" && mkdir -p "$b"
  # Targets that need musl's sources edited build from a copy.
  edited_copy() { [ "$src" != "$orig" ] || { src="$b/src" && cp -a "$orig" "$src"; }; }
  case " $ARCH_FLAGS " in
    *" -mno-abicalls "*)
      # musl's MIPS assembly assumes the o32 PIC convention: $gp derived from $t9 (the callee's
      # address, which a plain jal does not set), calls through the GOT. Without abicalls no code
      # uses $gp: the two routines leave it alone and call directly, and __unmapself takes its
      # own address for the scratch stack.
      edited_copy
      # shellcheck disable=SC2016  # registers and relocation operators, not expansions
      sed -i -e '/%hi(_gp_disp)\|%lo(_gp_disp)/s/.*/\tnop/' -e 's/^\(\t \?\)addu \$gp, \$gp, \$25$/\1nop/' \
        -e 's/lw \$25, %call16(\([a-z_]*\))(\$gp)/la $25, \1/' \
        "$src/src/signal/mips/sigsetjmp.s" "$src/src/unistd/mips/pipe.s"
      # shellcheck disable=SC2016  # registers, not expansions
      sed -i 's/^\tmove \$sp, \$25$/\tla $sp, __unmapself/' "$src/src/thread/mips/__unmapself.s"
      # shellcheck disable=SC2016  # registers, not expansions
      if grep -n '_gp_disp\|%call16\|\$gp, \$25\|\$sp, \$25' "$src"/src/*/mips/*.s | grep -v ldso/; then
        echo "release: musl's MIPS assembly still assumes abicalls" >&2; exit 1
      fi ;;
  esac
  case "$TRIPLE $ARCH_FLAGS " in
    powerpc64*" -mcpu=e5500 "*)
      # The e5500 has no AltiVec: setjmp and longjmp must not save and restore its registers.
      edited_copy
      local f
      for f in setjmp longjmp; do
        sed -i -E '/^[[:space:]]*(lvx|stvx) /d' "$src/src/setjmp/powerpc64/$f.s"
      done
      if grep -rnE '(^|[[:space:]])(lvx|stvx|vr[0-9])' "$src"/src/*/powerpc64/; then
        echo "release: musl's powerpc64 assembly still uses AltiVec registers" >&2; exit 1
      fi ;;
    loongarch64-*)
      # clang names LoongArch registers with their $ only: musl reads the thread pointer as
      # GCC's "tp".
      edited_copy
      # shellcheck disable=SC2016  # a register name, not an expansion
      sed -i 's/__asm__("tp")/__asm__("$tp")/' "$src/arch/loongarch64/pthread_arch.h"
      if grep -rn '__asm__("tp")' "$src/arch/loongarch64"; then
        echo "release: musl's LoongArch thread pointer is still named tp" >&2; exit 1
      fi ;;
  esac
  (
    cd "$b"
    # configure picks the soft-float subarchitecture (mipsel-sf) from the compiler's macros.
    "$src/configure" --target="$TRIPLE" --prefix=/usr --syslibdir=/lib \
      --disable-shared CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="$OPT_FLAGS" >configure.log
    make -s -j"$JOBS" >build.log 2>&1
    make -s install DESTDIR="$S" >install.log
  )
}

# musl's powerpc64 setjmp and longjmp save and restore the AltiVec registers v20-v31, which the
# e5500 lacks: its first setjmp is an illegal instruction there. Code built without AltiVec keeps
# nothing in them (libcrypto's run-time-selected vector code saves what it uses, as the ABI asks),
# so musl is built from a copy without those lines. The other targets keep piece_musl as it is.

# --- compiler-rt: builtins, crtbegin/crtend ---------------------------------------------------------
piece_builtins() {
  local b="$T/build/builtins" triple="$TRIPLE" endian=""
  rm -rf "$b" && mkdir -p "$b"
  # compiler-rt knows no armeb: it builds its arm builtins, made big-endian by a flag that
  # comes after the triple it names.
  case "$TRIPLE" in armeb-*) triple="arm-${TRIPLE#armeb-}" endian=" -mbig-endian" ;; esac
  cmake -S "$LLVM/compiler-rt/lib/builtins" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_ASM_COMPILER="$CC" -DCMAKE_AR="$AR" -DCMAKE_RANLIB="$RANLIB" \
    -DCMAKE_C_COMPILER_TARGET="$triple" -DCMAKE_ASM_COMPILER_TARGET="$triple" \
    -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_ASM_COMPILER_WORKS=ON \
    -DCMAKE_C_FLAGS="$OPT_FLAGS$endian" -DCMAKE_ASM_FLAGS="$ARCH_FLAGS$endian" \
    -DLLVM_CONFIG_PATH="" -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON \
    -DCOMPILER_RT_BAREMETAL_BUILD=OFF -DCOMPILER_RT_EXCLUDE_ATOMIC_BUILTIN=OFF \
    -DCOMPILER_RT_OS_DIR=linux -DCMAKE_INSTALL_PREFIX="$R" >"$b.log" 2>&1 ||
    { tail -n 30 "$b.log"; exit 1; }
  ninja -C "$b" -j "$JOBS" >>"$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
  local lib
  lib="$(find "$b" -name "libclang_rt.builtins*.a" | head -n1)"
  [ -n "$lib" ] || { echo "release: no builtins library built" >&2; exit 1; }
  cp "$lib" "$R/lib/linux/libclang_rt.builtins-$RT_ARCH.a"
  # LLVM 14 builds no crtbegin/crtend for MIPS, yet the driver links them (they define
  # __dso_handle for static destructors): compile compiler-rt's own sources here, for both.
  local f
  for f in crtbegin crtend; do
    # shellcheck disable=SC2086  # OPT_FLAGS holds several flags, to be split
    "$CC" -c $OPT_FLAGS -DCRT_HAS_INITFINI_ARRAY -fPIC -o "$R/lib/linux/clang_rt.$f-$RT_ARCH.o" \
      "$LLVM/compiler-rt/lib/crt/$f.c"
  done
}

# ARMv5 has no ldrex/strex: compiler-rt's ARM __sync_* routines are ARMv6 code (clang refuses to
# assemble them for ARMv5), and its lock-based atomic.c would take its lock with the very calls it
# implements. Both are left out of a copy of the builtins' build; the atomic calls clang makes for
# such a target go to the kernel's user helpers instead ($here/kuser-atomics.c), added to the
# library. The other targets keep piece_builtins as it is.
piece_builtins_kuser() {
  local LLVM="$T/build/llvm-kuser" lists
  rm -rf "$LLVM" && mkdir -p "$LLVM"
  # A tree of links to the sources, but for the one file edited.
  cp -as "$SRC/llvm-toolchain-$LLVM_MAJOR/tree/compiler-rt" "$SRC/llvm-toolchain-$LLVM_MAJOR/tree/cmake" "$LLVM/"
  mkdir -p "$LLVM/llvm" && cp -as "$SRC/llvm-toolchain-$LLVM_MAJOR/tree/llvm/cmake" "$LLVM/llvm/"
  lists="$LLVM/compiler-rt/lib/builtins/CMakeLists.txt"
  rm "$lists"
  # Big-endian: the flag-setting float comparisons (__aeabi_cdcmple and the like) are written
  # for little-endian only. Clang calls the others (__aeabi_dcmplt and the like); code that
  # wanted these would fail to link, not run wrong.
  local be=()
  case "$TRIPLE" in armeb-*) be=(-e '/^ *arm\/aeabi_c[df]cmp\.S$/d') ;; esac
  sed -e '/^ *arm\/sync_fetch_and_[a-z]*_[48]\.S$/d' "${be[@]}" \
    -e 's/^if(COMPILER_RT_HAS_ATOMIC_KEYWORD AND NOT COMPILER_RT_EXCLUDE_ATOMIC_BUILTIN)$/if(FALSE)/' \
    "$SRC/llvm-toolchain-$LLVM_MAJOR/tree/compiler-rt/lib/builtins/CMakeLists.txt" >"$lists"
  if grep -q 'arm/sync_fetch_and\|COMPILER_RT_EXCLUDE_ATOMIC_BUILTIN)$' "$lists" ||
     { [ ${#be[@]} -gt 0 ] && grep -q 'arm/aeabi_c[df]cmp\.S' "$lists"; }; then
    echo "release: the builtins' CMakeLists.txt no longer reads as expected" >&2; exit 1
  fi
  piece_builtins
  local o="$T/build/kuser-atomics.o"
  # shellcheck disable=SC2086  # OPT_FLAGS holds several flags, to be split
  "$CC" -c $OPT_FLAGS -Wall -Wextra -Werror -o "$o" "$here/kuser-atomics.c"
  "$AR" r "$R/lib/linux/libclang_rt.builtins-$RT_ARCH.a" "$o"
  rm -rf "$LLVM"
}

# --- libunwind, libc++abi, libc++ --------------------------------------------------------------------
piece_runtimes() {
  local b="$T/build/runtimes"
  # The drivers name the installed libc++ headers, which an earlier build may have left: the
  # build must see only its own.
  rm -rf "$b" "$S/usr/include/c++" && mkdir -p "$b"
  cmake -S "$LLVM/runtimes" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_ASM_COMPILER="$CC" \
    -DCMAKE_AR="$AR" -DCMAKE_RANLIB="$RANLIB" -DCMAKE_SYSTEM_NAME=Linux \
    -DCMAKE_C_COMPILER_TARGET="$TRIPLE" -DCMAKE_CXX_COMPILER_TARGET="$TRIPLE" \
    -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON \
    -DCMAKE_C_FLAGS="$OPT_FLAGS" -DCMAKE_CXX_FLAGS="$OPT_FLAGS" \
    -DCMAKE_INSTALL_PREFIX=/usr -DLLVM_INCLUDE_TESTS=OFF -DLLVM_INCLUDE_DOCS=OFF \
    -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_INCLUDE_TESTS=OFF \
    -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_USE_COMPILER_RT=ON \
    -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_INCLUDE_TESTS=OFF \
    -DLIBCXXABI_HAS_CXA_THREAD_ATEXIT_IMPL=OFF \
    -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_HAS_MUSL_LIBC=ON \
    -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON -DLIBCXX_INCLUDE_TESTS=OFF \
    -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_ENABLE_EXPERIMENTAL_LIBRARY=OFF \
    >"$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
  # Everything is built before anything is installed: a compile left to the install targets
  # (LLVM 16's experimental library) would find the installed headers behind the build's own.
  ninja -C "$b" -j "$JOBS" >>"$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
  DESTDIR="$S" ninja -C "$b" install-unwind install-cxx >>"$b.log" 2>&1 ||
    { tail -n 30 "$b.log"; exit 1; }
}

# --- zlib -----------------------------------------------------------------------------------------
piece_zlib() {
  local b="$T/build/zlib"
  rm -rf "$b" && cp -a "$(srcdir zlib)" "$b"
  (
    cd "$b"
    CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="$(lib_flags)" CHOST="$TRIPLE" \
      ./configure --static --prefix=/usr >configure.log
    # Every configure check links statically (the drivers say -static): a failing check here
    # means a broken toolchain, not a missing function.
    grep -q 'Checking for vsnprintf() in stdio.h... Yes' configure.log ||
      { echo "release: zlib's configure did not find vsnprintf" >&2; exit 1; }
    make -s -j"$JOBS" libz.a >build.log
    make -s install-libs-only install-headers DESTDIR="$S" >install.log 2>&1 ||
      make -s install DESTDIR="$S" >install.log
  )
}

# --- OpenSSL ----------------------------------------------------------------------------------------
# Kept: TLS 1.2 and 1.3 client; AES-GCM, AES-CBC, ChaCha20-Poly1305; SHA-1/2/3; RSA (PKCS#1 and
# PSS), ECDSA and EdDSA signatures; ECDHE over X25519, X448 and the NIST prime curves; ML-KEM
# (the X25519MLKEM768 hybrid); X.509 and PEM. Left out: SSL 3, TLS 1.0/1.1, DTLS, QUIC, legacy
# ciphers and digests, DSA, finite-field DH, binary curves, ML-DSA, SLH-DSA, GOST/SM,
# CMS/OCSP/CT/TS/CMP/HTTP, engines, modules, threads pools, the automatic loading of
# openssl.cnf, and source file names in error records.
piece_openssl() {
  local b="$T/build/openssl"
  rm -rf "$b" && mkdir -p "$b"
  (
    cd "$b"
    # OpenSSL records its compiler command and build date in the library (OpenSSL_version): the
    # compiler is named by its place in PATH, not by this cache's path, and the date is the
    # source package's own (its changelog), so every build of this recipe gives the same bytes.
    export PATH="$T/bin:$PATH"
    SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$(srcdir openssl)/debian/changelog" -STimestamp)"
    export SOURCE_DATE_EPOCH
    # shellcheck disable=SC2046  # lib_flags prints several flags, to be split
    # shellcheck disable=SC2086  # OPENSSL_TARGET: the target and, where needed, its options
    CC=cc AR=ar RANLIB=ranlib "$(srcdir openssl)/Configure" $OPENSSL_TARGET \
      --prefix=/usr --libdir=lib --openssldir=/nonexistent \
      no-shared no-module no-dso no-engine no-legacy no-autoload-config no-tests no-docs \
      no-ssl3 no-tls1 no-tls1_1 no-dtls no-srtp no-nextprotoneg no-comp no-ct no-ocsp no-cms \
      no-ts no-cmp no-rfc3779 no-srp no-psk no-async no-ui-console no-ssl-trace \
      no-aria no-bf no-blake2 no-camellia no-cast no-des no-dsa no-dh no-ec2m no-gost no-idea \
      no-md4 no-mdc2 no-ocb no-rc2 no-rc4 no-rc5 no-rmd160 no-scrypt no-seed no-siphash no-siv \
      no-sm2 no-sm3 no-sm4 no-whirlpool no-cmac no-dgram no-ktls no-filenames \
      no-afalgeng no-capieng no-padlockeng no-devcryptoeng \
      no-ml-dsa no-slh-dsa no-quic no-http no-argon2 no-thread-pool no-default-thread-pool \
      $(lib_flags) >configure.log
    case " $ARCH_FLAGS " in
      *" -mno-abicalls "*)
        # Two of the generated MIPS assembly files switch themselves to PIC (.option pic2),
        # which would mark their objects abicalls: generate them first and drop that line.
        local gen
        gen="$(grep -oE '^crypto/[a-z0-9/_-]+-mips\.S' Makefile | sort -u)"
        # shellcheck disable=SC2086  # one file name per word
        make -s $gen >gen.log 2>&1 || { tail -n 30 gen.log; exit 1; }
        # shellcheck disable=SC2086  # one file name per word
        sed -i '/^\.option[[:space:]]*pic2/d' $gen ;;
    esac
    FXQ_GNU_AS=1 make -s -j"$JOBS" build_libs >build.log 2>&1 || { tail -n 30 build.log; exit 1; }
    make -s install_dev DESTDIR="$S" >install.log
  )
  if [ -n "$GNU_AS" ]; then
    # GNU as marks its objects with .gnu.attributes, which ld.lld concatenates into one section
    # that readelf then reports as malformed; the FP ABI is carried by .MIPS.abiflags anyway.
    # Only those objects are rewritten: objcopy on a compiler-made object voids its table of
    # address-taken sections, which the linker's safe identical-code folding relies on.
    # (grep reads to the end: with -q, readelf could die of SIGPIPE and the pipe fail.)
    local o
    for o in $(find "$b" -name 'libcrypto-lib-*.o' | sort); do
      "$T/bin/readelf" -S "$o" | grep '\.gnu\.attributes' >/dev/null || continue
      "$T/bin/objcopy" --remove-section=.gnu.attributes "$o"
      "$AR" r "$S/usr/lib/libcrypto.a" "$o"
    done
    if "$T/bin/readelf" -S "$S/usr/lib/libcrypto.a" "$S/usr/lib/libssl.a" |
        grep '\.gnu\.attributes' >/dev/null; then
      echo "release: an OpenSSL object still carries .gnu.attributes" >&2; exit 1
    fi
  fi
}

# --- libcurl ------------------------------------------------------------------------------------------
piece_curl() {
  local b="$T/build/curl" src
  rm -rf "$b" && cp -a "$(srcdir curl)" "$b"
  src="$b"
  # Debian renames the library for its other TLS back ends; undo that to get plain libcurl.
  for p in 99_nss.patch 90_gnutls.patch; do
    if [ -f "$src/debian/patches/$p" ]; then patch -d "$src" -R -p1 -s <"$src/debian/patches/$p"; fi
  done
  (
    cd "$b"
    [ -x configure ] || autoreconf -fi >autoreconf.log 2>&1
    ./configure -q --host="$TRIPLE" --prefix=/usr --libdir=/usr/lib \
      CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="$(lib_flags)" \
      CPPFLAGS="-I$S/usr/include" LDFLAGS="-L$S/usr/lib" LIBS="-pthread" \
      PKG_CONFIG_LIBDIR="$S/usr/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$S" \
      --disable-shared --enable-static --disable-dependency-tracking \
      --with-openssl --with-zlib --enable-threaded-resolver --enable-ipv6 \
      --without-ca-bundle --without-ca-path --without-ca-fallback \
      --disable-openssl-auto-load-config \
      --enable-http --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp \
      --disable-dict --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb \
      --disable-smtp --disable-gopher --disable-mqtt --disable-websockets \
      --disable-proxy --disable-cookies --disable-http-auth --disable-crypto-auth \
      --disable-ntlm --disable-ntlm-wb --disable-tls-srp --disable-mime --disable-doh \
      --disable-netrc --disable-alt-svc --disable-hsts --disable-unix-sockets \
      --disable-dnsshuffle --disable-progress-meter --disable-get-easy-options \
      --disable-libcurl-option --disable-manual \
      --without-brotli --without-zstd --without-libpsl --without-libidn2 --without-librtmp \
      --without-nghttp2 --without-ngtcp2 --without-nghttp3 --without-libssh2 --without-libssh \
      --without-gssapi --without-libgsasl >configure.log 2>&1 || { tail -n 30 config.log; exit 1; }
    # shellcheck disable=SC2015  # the || branch is meant for either test failing
    grep -q '^#define USE_OPENSSL 1' lib/curl_config.h &&
      grep -q '^#define HAVE_LIBZ 1' lib/curl_config.h ||
      { echo "release: curl's configure did not take OpenSSL and zlib" >&2; exit 1; }
    make -s -j"$JOBS" -C lib >build.log 2>&1 || { tail -n 30 build.log; exit 1; }
    make -s -C lib install DESTDIR="$S" >install.log
    make -s -C include install DESTDIR="$S" >>install.log
  )
}

step toolchain
step headers
step musl
# Targets without ldrex/strex take their atomics from the kernel (piece_builtins_kuser).
case " $ARCH_FLAGS " in
  *" -march=armv5te "*) step builtins_kuser ;;
  *) step builtins ;;
esac
step runtimes
step zlib
step openssl
step curl
# Only static archives: a stray shared object would let a link go dynamic.
find "$S" -name '*.so*' -delete
log "ready: $S"
