#!/usr/bin/env bash
# Builds the two OpenWrt package managers from the sources in third_party/ into OUT:
#   OUT/bin/opkg  (opkg-cl, .ipk; libubox linked in statically)
#   OUT/bin/apk   (apk-tools v3, .apk; makes packages with `apk mkpkg` and installs them)
# They are tools for making and checking packages only; nothing of them goes into fxquote.
# A stamp holds the hash of the sources and of this script: a second run with the same inputs
# does nothing, a changed input rebuilds both.
# Usage: tools/package/build-tools.sh OUT
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
tp=$repo/third_party
jobs=${JOBS:-2}
ubox_tar=$tp/libubox-1aa36ee774c8.tar.gz
opkg_tar=$tp/opkg-lede-38eccbb1fd69.tar.gz
apk_tar=$tp/apk-tools-3.0.6.tar.gz

key=$(cat "$ubox_tar" "$opkg_tar" "$apk_tar" "$0" | sha256sum | cut -d' ' -f1)
if [ -f "$out/stamp" ] && [ "$(cat "$out/stamp")" = "$key" ] &&
  [ -x "$out/bin/opkg" ] && [ -x "$out/bin/apk" ]; then
  exit 0
fi

# What the two builds need, and what the package tests run beside them.
"$repo/tools/install-deps.sh" cmake meson ninja-build pkg-config libjson-c-dev libssl-dev \
  zlib1g-dev lintian qemu-user-static
rm -rf "${out:?}/src" "$out/build" "$out/prefix" "${out:?}/bin" "$out/stamp"
mkdir -p "$out/src" "$out/build" "$out/prefix" "$out/bin"
for t in "$ubox_tar" "$opkg_tar" "$apk_tar"; do tar -xzf "$t" -C "$out/src"; done

# libubox: only the static library and headers opkg needs.
cmake -S "$out/src/libubox" -B "$out/build/libubox" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$out/prefix" -DBUILD_LUA=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTS=OFF \
  >"$out/build/libubox.log"
cmake --build "$out/build/libubox" -j "$jobs" >>"$out/build/libubox.log"
cmake --install "$out/build/libubox" >>"$out/build/libubox.log"

# opkg without signature checking (packages are installed from local files in the tests).
cmake -S "$out/src/opkg-lede" -B "$out/build/opkg" -DCMAKE_BUILD_TYPE=Release \
  -DSTATIC_UBOX=ON -DENABLE_USIGN=OFF -DBUILD_TESTS=OFF -DVERSION=38eccbb1 \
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

printf '%s\n' "$key" >"$out/stamp"
