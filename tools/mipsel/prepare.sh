#!/usr/bin/env bash
# Prepares everything the static mipsel build needs, cached under DIR (default build-mipsel):
#   - host packages: the cross compiler, the static user-mode emulator, dpkg-dev;
#   - DIR/sysroot: Debian's mipsel zlib and nlohmann-json, unpacked with dpkg-deb -x (never
#     installed system-wide);
#   - a small static OpenSSL cross-built from Debian's openssl source package, without the
#     algorithms and protocols this client never uses (MIPSEL_OPENSSL=debian takes Debian's
#     full mipsel libssl-dev instead);
#   - a minimal static libcurl cross-built from Debian's curl source package into the sysroot.
# Each step leaves a stamp file; a second run does no network work.
# Usage: [MIPSEL_OPENSSL=small|debian] prepare.sh [DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
B="$(mkdir -p "${1:-build-mipsel}" && cd "${1:-build-mipsel}" && pwd)"
export MIPSEL_DIR="$B"
S="$B/sysroot"
TRIPLE=mipsel-linux-gnu
JOBS="${JOBS:-2}"
OPENSSL_KIND="${MIPSEL_OPENSSL:-small}"
log() { echo "mipsel: $*"; }
# The library builds are redone when this script (their recipe) changes.
recipe="$(sha256sum "$0" | cut -c1-16)"
# fetch_source PACKAGE DIR: unpacks the newest source of PACKAGE that the mirror still serves
# into DIR (a security update's files can vanish from the mirror while older versions remain).
fetch_source() {
  local v
  for v in $("$here/apt.sh" apt-cache showsrc "$1" | sed -n 's/^Version: //p' |
             sort -u | sort -r -V); do
    rm -rf "$2" && mkdir -p "$2"
    (cd "$2" && "$here/apt.sh" apt-get source -q "$1=$v") && return 0
  done
  echo "mipsel: no version of the $1 source package could be fetched" >&2
  return 1
}

# --- host packages -------------------------------------------------------------------------------
host_pkgs=(g++-mipsel-linux-gnu qemu-user-static dpkg-dev patch make file pkg-config xz-utils)
"$here/../install-deps.sh" "${host_pkgs[@]}" </dev/null

# --- sysroot ------------------------------------------------------------------------------------
mkdir -p "$B/stamp"
if [ "$(cat "$B/stamp/sysroot" 2>/dev/null)" != "$OPENSSL_KIND" ]; then
  log "fetching mipsel libraries into $S"
  rm -rf "$B/debs" "$S" "$B/stamp/openssl" "$B/stamp/curl"
  mkdir -p "$B/debs" "$S"
  debs=(zlib1g-dev nlohmann-json3-dev)
  [ "$OPENSSL_KIND" = debian ] && debs+=(libssl-dev)
  (cd "$B/debs" && "$here/apt.sh" apt-get download -q "${debs[@]}")
  for deb in "$B"/debs/*.deb; do dpkg-deb -x "$deb" "$S"; done
  # Only the static archives are wanted; a stray shared object would let the link go dynamic.
  find "$S" -name '*.so*' -delete
  echo "$OPENSSL_KIND" >"$B/stamp/sysroot"
fi

# --- OpenSSL ------------------------------------------------------------------------------------
# Kept: TLS 1.2 and 1.3 client; AES-GCM, AES-CBC, ChaCha20-Poly1305; SHA-1/2/3, MD5; RSA
# (PKCS#1 and PSS), ECDSA and EdDSA signatures; ECDHE over X25519, X448 and the NIST prime
# curves; X.509 and PEM. Left out: SSL 3, TLS 1.0/1.1, DTLS, legacy ciphers and digests, DSA,
# finite-field DH, binary curves, GOST/SM, CMS/OCSP/CT/TS/CMP, engines, modules, and the
# automatic loading of openssl.cnf, and source file names in error records.
if [ "$OPENSSL_KIND" = small ] && [ "$(cat "$B/stamp/openssl" 2>/dev/null)" != "$recipe" ]; then
  log "building a small static OpenSSL from Debian's source package"
  start=$SECONDS
  rm -rf "$B/src/openssl-build" "$B/stamp/curl"
  fetch_source openssl "$B/src/openssl"
  src="$(find "$B/src/openssl" -mindepth 1 -maxdepth 1 -type d -name 'openssl-*' | head -n1)"
  mkdir -p "$B/src/openssl-build"
  (
    cd "$B/src/openssl-build"
    "$src/Configure" linux-mips32 --cross-compile-prefix="$TRIPLE-" --prefix=/usr \
      --libdir="lib/$TRIPLE" --openssldir=/nonexistent \
      no-shared no-module no-dso no-engine no-legacy no-autoload-config no-tests \
      no-ssl3 no-tls1 no-tls1_1 no-dtls no-srtp no-nextprotoneg no-comp no-ct no-ocsp no-cms \
      no-ts no-cmp no-rfc3779 no-srp no-psk no-async no-ui-console no-ssl-trace \
      no-aria no-bf no-blake2 no-camellia no-cast no-des no-dsa no-dh no-ec2m no-gost no-idea \
      no-md4 no-mdc2 no-ocb no-rc2 no-rc4 no-rc5 no-rmd160 no-scrypt no-seed no-siphash no-siv \
      no-sm2 no-sm3 no-sm4 no-whirlpool no-cmac no-dgram no-ktls no-filenames \
      no-afalgeng no-capieng no-padlockeng no-devcryptoeng \
      -Os -ffunction-sections -fdata-sections >configure.log
    make -s -j"$JOBS" build_libs >build.log
    make -s install_dev DESTDIR="$S" >install.log
  )
  find "$S" -name '*.so*' -delete
  log "OpenSSL built in $((SECONDS - start)) s"
  echo "$recipe" >"$B/stamp/openssl"
fi

# --- libcurl ------------------------------------------------------------------------------------
if [ "$(cat "$B/stamp/curl" 2>/dev/null)" != "$recipe" ]; then
  log "building static libcurl from Debian's source package"
  start=$SECONDS
  rm -rf "$B/src/curl-build"
  fetch_source curl "$B/src/curl"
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
  log "libcurl built in $((SECONDS - start)) s"
  echo "$recipe" >"$B/stamp/curl"
fi
log "sysroot ready: $S"
