#!/usr/bin/env bash
# Prepares everything the static mipsel build needs, cached under DIR (default build-mipsel):
#   - host packages: the cross compiler, the static user-mode emulator, dpkg-dev;
#   - DIR/sysroot: Debian's mipsel OpenSSL, zlib and nlohmann-json, unpacked with dpkg-deb -x
#     (never installed system-wide);
#   - a minimal static libcurl cross-built from Debian's curl source package into the sysroot.
# Each step leaves a stamp file; a second run does no network work.
# Usage: prepare.sh [DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
B="$(mkdir -p "${1:-build-mipsel}" && cd "${1:-build-mipsel}" && pwd)"
export MIPSEL_DIR="$B"
S="$B/sysroot"
TRIPLE=mipsel-linux-gnu
JOBS="${JOBS:-2}"
log() { echo "mipsel: $*"; }

# --- host packages -------------------------------------------------------------------------------
host_pkgs=(g++-mipsel-linux-gnu qemu-user-static dpkg-dev patch make file pkg-config xz-utils)
missing=()
for p in "${host_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing host packages: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: run 'sudo apt-get install ${missing[*]}' first." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# --- sysroot ------------------------------------------------------------------------------------
if [ ! -f "$B/stamp/sysroot" ]; then
  log "fetching mipsel libraries into $S"
  rm -rf "$B/debs" "$S"
  mkdir -p "$B/debs" "$S" "$B/stamp"
  (cd "$B/debs" && "$here/apt.sh" apt-get download -q libssl-dev zlib1g-dev nlohmann-json3-dev)
  for deb in "$B"/debs/*.deb; do dpkg-deb -x "$deb" "$S"; done
  # Only the static archives are wanted; a stray shared object would let the link go dynamic.
  find "$S" -name '*.so*' -delete
  touch "$B/stamp/sysroot"
fi

# --- libcurl ------------------------------------------------------------------------------------
if [ ! -f "$B/stamp/curl" ]; then
  log "building static libcurl from Debian's source package"
  rm -rf "$B/src/curl" "$B/src/curl-build"
  mkdir -p "$B/src/curl"
  (cd "$B/src/curl" && "$here/apt.sh" apt-get source -q curl)
  src="$(find "$B/src/curl" -mindepth 1 -maxdepth 1 -type d -name 'curl-*' | head -n1)"
  # Debian renames the library for its other TLS back ends; undo that to get plain libcurl.
  for p in 99_nss.patch 90_gnutls.patch; do
    if [ -f "$src/debian/patches/$p" ]; then patch -d "$src" -R -p1 -s <"$src/debian/patches/$p"; fi
  done
  mkdir -p "$B/src/curl-build"
  (
    cd "$B/src/curl-build"
    # Explicit -I for the sysroot, or the host's OpenSSL headers would be picked up.
    "$src/configure" -q --host="$TRIPLE" --prefix=/usr --libdir=/usr/lib \
      CC="$TRIPLE-gcc" \
      CFLAGS="-Os -ffunction-sections -fdata-sections" \
      CPPFLAGS="-I$S/usr/include/$TRIPLE -I$S/usr/include" \
      LDFLAGS="-L$S/usr/lib/$TRIPLE" \
      LIBS="-latomic -pthread -ldl" \
      PKG_CONFIG_LIBDIR="$S/usr/lib/$TRIPLE/pkgconfig:$S/usr/share/pkgconfig" \
      PKG_CONFIG_SYSROOT_DIR="$S" \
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
      --without-gssapi --without-libgsasl
    make -s -j"$JOBS" -C lib
    make -s -C lib install DESTDIR="$S"
    make -s -C include install DESTDIR="$S"
  )
  touch "$B/stamp/curl"
fi
log "sysroot ready: $S"
