#!/usr/bin/env bash
# Makes the signed package feeds from the packages of tools/package/make-packages.sh, as a tree
# that a static web server publishes as it stands (folder layout = URL layout):
#   OUT/opkg/ARCH/   the .ipk, Packages, Packages.gz (gzip -9n) and Packages.sig (usign over
#                    the uncompressed Packages): a src/gz line of opkg (OpenWrt 24.10 and earlier)
#   OUT/apk/ARCH/    the .apk as NAME-VERSION.apk and packages.adb (apk mkndx, signed with the
#                    RSA key): the repository line of apk (OpenWrt 25.12 and later) is its URL
#   OUT/apt/         pool/ with the .deb files and dists/stable/ with main/binary-ARCH/Packages
#                    (and .gz), Release, InRelease and Release.gpg (OpenPGP)
#   OUT/keys/        the public keys as a device installs them: the usign key named by its
#                    fingerprint (as `opkg-key add` places it), fxquote.pem (apk) and
#                    fxquote.gpg (binary OpenPGP keyring for apt's signed-by)
# Reproducible: Ed25519 and RSA PKCS#1 v1.5 signatures depend only on the key and the data; the
# Release's Date and the OpenPGP signing time are SOURCE_DATE_EPOCH (the last commit's time
# when unset); file lists are sorted; gzip writes no name or time.
# Usage: tools/package/make-feed.sh --dist DIST --keys KEYS --tools PKGTOOLS --out OUT
#   --dist   folder holding fxquote_VERSION_ARCH.{ipk,apk,deb} (every one there goes in)
#   --keys   a key set made by tools/package/make-keys.sh (only its secret keys sign; only its
#            public keys are copied)
#   --tools  what tools/package/build-tools.sh built (bin/apk, bin/usign)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)

dist='' keys='' tools='' out=''
while [ $# -gt 0 ]; do
  case $1 in
    --dist) dist=$2 ;;
    --keys) keys=$2 ;;
    --tools) tools=$2 ;;
    --out) out=$2 ;;
    *) echo "make-feed.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$dist" ] || [ -z "$keys" ] || [ -z "$tools" ] || [ -z "$out" ]; then
  echo "usage: make-feed.sh --dist DIST --keys KEYS --tools PKGTOOLS --out OUT" >&2
  exit 2
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct)}
export LC_ALL=C TZ=UTC
umask 022
dist=$(cd "$dist" && pwd)
keys=$(cd "$keys" && pwd)
apk=$(cd "$tools" && pwd)/bin/apk
usign=$(cd "$tools" && pwd)/bin/usign
for f in usign.sec usign.pub apk.sec.pem apk.pub.pem openpgp.sec.asc openpgp.pub.gpg; do
  [ -f "$keys/$f" ] || { echo "make-feed.sh: no $keys/$f (tools/package/make-keys.sh)" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
case $out/ in "$keys"/*)
  echo "make-feed.sh: the feed may not be written into the key folder" >&2; exit 1 ;;
esac
work=$(mktemp -d)
gnupg=$work/gnupg
trap 'gpgconf --homedir "$gnupg" --kill gpg-agent 2>/dev/null; rm -rf "$work"' EXIT

shopt -s nullglob
# fxquote_VERSION_ARCH.EXT: the version has no underscore, the arch may have some.
arch_of() { local b=${1##*/}; b=${b#fxquote_*_}; echo "${b%.*}"; }
version_of() { local b=${1##*/}; b=${b#fxquote_}; echo "${b%%_*}"; }
sha256() { sha256sum "$1" | cut -d' ' -f1; }
# A gzip of $1 beside it, without name or time.
gz() { gzip -9 -n -c "$1" >"$1.gz"; }
# Every file and folder of the tree: modes fixed, times SOURCE_DATE_EPOCH (for a server that
# sends Last-Modified; the bytes do not depend on it).
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# --- keys ------------------------------------------------------------------------------------
fingerprint=$("$usign" -F -p "$keys/usign.pub")
mkdir -p "$out/keys"
cp "$keys/usign.pub" "$out/keys/$fingerprint"
cp "$keys/apk.pub.pem" "$out/keys/fxquote.pem"
cp "$keys/openpgp.pub.gpg" "$out/keys/fxquote.gpg"

# --- opkg ------------------------------------------------------------------------------------
# One stanza per package, its fields read from the package's own control file.
ipk_stanza() { # FILE
  local control
  control=$(tar -xzOf "$1" ./control.tar.gz | tar -xzO ./control)
  field() { sed -n "s/^$1: *//p" <<<"$control" | head -n 1; }
  echo "Package: $(field Package)"
  echo "Version: $(field Version)"
  echo "Architecture: $(field Architecture)"
  echo "Installed-Size: $(field Installed-Size)"
  echo "Filename: ${1##*/}"
  echo "Size: $(stat -c %s "$1")"
  echo "SHA256sum: $(sha256 "$1")"
  echo "License: $(field License)"
  echo "Section: $(field Section)"
  echo "Description: $(field Description)"
  echo
}
for f in "$dist"/fxquote_*_*.ipk; do
  d=$out/opkg/$(arch_of "$f")
  mkdir -p "$d"
  cp "$f" "$d/"
done
for d in "$out"/opkg/*/; do
  d=${d%/}
  for f in "$d"/*.ipk; do ipk_stanza "$f"; done >"$d/Packages"
  gz "$d/Packages"
  "$usign" -S -m "$d/Packages" -s "$keys/usign.sec" -x "$d/Packages.sig"
done

# --- apk -------------------------------------------------------------------------------------
# The packages themselves are not signed (the loose files of make packages, byte for byte):
# apk trusts a package through its hash in the signed index.
for f in "$dist"/fxquote_*_*.apk; do
  d=$out/apk/$(arch_of "$f")
  mkdir -p "$d"
  cp "$f" "$d/fxquote-$(version_of "$f").apk"
done
for d in "$out"/apk/*/; do
  d=${d%/}
  (cd "$d" && "$apk" --allow-untrusted --no-cache mkndx --sign-key "$keys/apk.sec.pem" \
    -o packages.adb -- *.apk >/dev/null)
done

# --- apt -------------------------------------------------------------------------------------
debs=("$dist"/fxquote_*_*.deb)
if [ ${#debs[@]} -gt 0 ]; then
  apt=$out/apt
  suite=$apt/dists/stable
  mkdir -p "$apt/pool/main/f/fxquote"
  cp "${debs[@]}" "$apt/pool/main/f/fxquote/"
  arches=()
  for f in "${debs[@]}"; do arches+=("$(arch_of "$f")"); done
  mapfile -t arches < <(printf '%s\n' "${arches[@]}" | sort -u)
  for a in "${arches[@]}"; do
    mkdir -p "$suite/main/binary-$a"
    for f in "$apt"/pool/main/f/fxquote/fxquote_*_"$a".deb; do
      # The control file as it is, with the file's place, size and hashes before the
      # description (which runs to the end of the stanza).
      dpkg-deb -f "$f" | awk -v name="pool/main/f/fxquote/${f##*/}" -v size="$(stat -c %s "$f")" \
        -v md5="$(md5sum "$f" | cut -d' ' -f1)" -v sha="$(sha256 "$f")" '
        /^Description:/ { print "Filename: " name; print "Size: " size
                          print "MD5sum: " md5; print "SHA256: " sha }
        { print }'
      echo
    done >"$suite/main/binary-$a/Packages"
    gz "$suite/main/binary-$a/Packages"
  done
  {
    echo "Origin: fxquote"
    echo "Label: fxquote"
    echo "Suite: stable"
    echo "Codename: stable"
    echo "Date: $(date -u -d "@$SOURCE_DATE_EPOCH" '+%a, %d %b %Y %H:%M:%S UTC')"
    echo "Architectures: ${arches[*]}"
    echo "Components: main"
    echo "Description: fxquote packages"
    echo "SHA256:"
    (cd "$suite" && find main -type f | sort | while read -r f; do
      printf ' %s %s %s\n' "$(sha256 "$f")" "$(stat -c %s "$f")" "$f"; done)
  } >"$suite/Release"
  # The signing time is the Release's Date: the signatures depend on nothing else but the key.
  mkdir -m 0700 "$gnupg"
  gpg_() {
    gpg --homedir "$gnupg" --batch --quiet --no-tty --faked-system-time "$SOURCE_DATE_EPOCH!" \
      --ignore-time-conflict --pinentry-mode loopback --passphrase '' --digest-algo SHA512 "$@"
  }
  gpg_ --import "$keys/openpgp.sec.asc" 2>/dev/null
  { gpg_ --clearsign -o "$suite/InRelease" "$suite/Release" &&
    gpg_ --armor --detach-sign -o "$suite/Release.gpg" "$suite/Release"; } 2>&1 |
    { grep -v 'running with faked system time' >&2 || true; }
fi

normalise "$out"
(cd "$out" && find . -type f | sort | sed 's|^\./||')
