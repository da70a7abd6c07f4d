#!/usr/bin/env bash
# Builds the two OpenWrt package managers and OpenWrt's signing tool from the sources in
# third_party/ into OUT:
#   OUT/bin/opkg  (opkg-cl, .ipk; libubox linked in statically; checks feed signatures through
#                 its verify program when `option check_signature` is set, as on a device)
#   OUT/bin/apk   (apk-tools v3, .apk; makes packages with `apk mkpkg`, indexes with
#                 `apk mkndx`, and installs them)
#   OUT/bin/usign (Ed25519 keys and signatures in signify's format: the opkg feed's)
# They are tools for making and checking packages only; nothing of them goes into fxquote.
# A stamp holds the hash of the sources and of this script: a second run with the same inputs
# does nothing, a changed input rebuilds them all.
# Usage: tools/package/build-tools.sh OUT
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
tp=$repo/third_party
jobs=${JOBS:-2}
ubox_tar=$tp/libubox-1aa36ee774c8.tar.gz
opkg_tar=$tp/opkg-lede-38eccbb1fd69.tar.gz
apk_tar=$tp/apk-tools-3.0.6.tar.gz
usign_tar=$tp/usign-c4c72b1.tar.gz

key=$(cat "$ubox_tar" "$opkg_tar" "$apk_tar" "$usign_tar" "$0" | sha256sum | cut -d' ' -f1)
if [ -f "$out/stamp" ] && [ "$(cat "$out/stamp")" = "$key" ] &&
  [ -x "$out/bin/opkg" ] && [ -x "$out/bin/apk" ] && [ -x "$out/bin/usign" ]; then
  exit 0
fi

# What the builds need, and what the package and feed tests run beside them (opkg downloads
# with wget; the feed is served by python3's http.server; gpg signs the apt repository).
"$repo/tools/install-deps.sh" cmake meson ninja-build pkg-config libjson-c-dev libssl-dev \
  zlib1g-dev lintian qemu-user-static wget python3 gnupg gpgv
rm -rf "${out:?}/src" "$out/build" "$out/prefix" "${out:?}/bin" "$out/stamp"
mkdir -p "$out/src" "$out/build" "$out/prefix" "$out/bin"
for t in "$ubox_tar" "$opkg_tar" "$apk_tar" "$usign_tar"; do tar -xzf "$t" -C "$out/src"; done

# libubox: only the static library and headers opkg needs.
cmake -S "$out/src/libubox" -B "$out/build/libubox" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$out/prefix" -DBUILD_LUA=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTS=OFF \
  >"$out/build/libubox.log"
cmake --build "$out/build/libubox" -j "$jobs" >>"$out/build/libubox.log"
cmake --install "$out/build/libubox" >>"$out/build/libubox.log"

# opkg with signature checking, as OpenWrt builds it: without it `check_signature` is ignored.
cmake -S "$out/src/opkg-lede" -B "$out/build/opkg" -DCMAKE_BUILD_TYPE=Release \
  -DSTATIC_UBOX=ON -DENABLE_USIGN=ON -DBUILD_TESTS=OFF -DVERSION=38eccbb1 \
  -DCMAKE_PREFIX_PATH="$out/prefix" -DCMAKE_C_FLAGS="-I$out/prefix/include" \
  >"$out/build/opkg.log"
cmake --build "$out/build/opkg" -j "$jobs" >>"$out/build/opkg.log"
cp "$out/build/opkg/src/opkg-cl" "$out/bin/opkg"

# apk-tools, static library, no Lua, docs, help, Python or zstd.
meson setup "$out/build/apk" "$out/src/apk-tools-3.0.6" -Dlua=disabled -Ddocs=disabled \
  -Dhelp=disabled -Dpython=disabled -Dzstd=disabled -Dtests=disabled \
  -Ddefault_library=static >"$out/build/apk.log"
ninja -C "$out/build/apk" -j "$jobs" >>"$out/build/apk.log"
cp "$out/build/apk/src/apk" "$out/bin/apk"

# usign on its own (its own base64, no libubox), as OpenWrt's opkg-key runs it.
cmake -S "$out/src/usign-c4c72b1" -B "$out/build/usign" -DCMAKE_BUILD_TYPE=Release \
  >"$out/build/usign.log"
cmake --build "$out/build/usign" -j "$jobs" >>"$out/build/usign.log"
cp "$out/build/usign/usign" "$out/bin/usign"

printf '%s\n' "$key" >"$out/stamp"
