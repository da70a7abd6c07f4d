#!/usr/bin/env bash
# Makes a set of keys that sign the package feeds (tools/package/make-feed.sh) in DIR:
#   usign.sec, usign.pub          Ed25519 in usign/signify format, no passphrase: the opkg feed
#   apk.sec.pem, apk.pub.pem      RSA 3072 (PKCS#8, SubjectPublicKeyInfo): the apk feed
#   openpgp.sec.asc, openpgp.pub.gpg  OpenPGP Ed25519 signing key, no passphrase: the apt
#                                 repository (armoured secret key, binary public keyring)
# Every file is mode 0600 from the start (umask), DIR 0700. DIR must not hold keys already, and
# inside a git work tree it must be ignored: a secret key in a repository signs for anyone.
# Why these types: apk-tools signs with RSA or ECDSA only, and its ECDSA signatures are random,
# so RSA (PKCS#1 v1.5, deterministic) keeps the index reproducible; Ed25519 signatures are
# deterministic by construction. All three are at the 128-bit security level.
# The OpenPGP key is dated at the repository's first commit: a signature older than its key is
# refused (gpgv), and the apt repository is signed at the date of the commit it is made from.
# Usage: tools/package/make-keys.sh [--tools PKGTOOLS] DIR
#   --tools  what tools/package/build-tools.sh built (bin/usign); built there when missing
#            (default: build-release/pkgtools)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
tools=$repo/build-release/pkgtools
if [ "${1:-}" = --tools ]; then
  tools=$2
  shift 2
fi
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: make-keys.sh [--tools PKGTOOLS] DIR" >&2
  exit 2
fi
dir=$1
umask 077
export LC_ALL=C

made_dir=0
[ -d "$dir" ] || made_dir=1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
for f in usign.sec usign.pub apk.sec.pem apk.pub.pem openpgp.sec.asc openpgp.pub.gpg; do
  if [ -e "$dir/$f" ]; then
    echo "make-keys.sh: $dir/$f exists; keys are never overwritten" >&2
    exit 1
  fi
done
if git -C "$dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
  ! git -C "$dir" check-ignore -q "$dir/usign.sec"; then
  echo "make-keys.sh: $dir is inside a git work tree and not ignored; keep keys out of it" >&2
  [ "$made_dir" = 0 ] || rmdir "$dir"
  exit 1
fi
chmod 0700 "$dir"

[ -x "$tools/bin/usign" ] || "$repo/tools/package/build-tools.sh" "$tools" >&2
"$tools/bin/usign" -G -s "$dir/usign.sec" -p "$dir/usign.pub" -c "fxquote feed"

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out "$dir/apk.sec.pem" 2>/dev/null
openssl pkey -in "$dir/apk.sec.pem" -pubout -out "$dir/apk.pub.pem"

# A private GnuPG home for the generation only; its agent is stopped and the home removed.
email=$(sed -n 's/^set(FXQUOTE_ABOUT_EMAIL "\([^"]*\)".*/\1/p' "$repo/CMakeLists.txt")
created=$(git -C "$repo" log --max-parents=0 --format=%ct HEAD 2>/dev/null | sort -n | head -n 1)
created=${created:-0}
gnupg=$(mktemp -d)
trap 'gpgconf --homedir "$gnupg" --kill gpg-agent 2>/dev/null; rm -rf "$gnupg"' EXIT
gpg_() { gpg --homedir "$gnupg" --batch --quiet "$@"; }
gpg_ --generate-key <<EOF
%no-protection
Key-Type: eddsa
Key-Curve: ed25519
Key-Usage: sign
Name-Real: fxquote feed
Name-Email: $email
Expire-Date: 0
Creation-Date: $(date -u -d "@$created" +%Y%m%dT%H%M%S)
%commit
EOF
gpg_ --armor --export-secret-keys >"$dir/openpgp.sec.asc"
gpg_ --export >"$dir/openpgp.pub.gpg"
if [ ! -s "$dir/openpgp.sec.asc" ] || [ ! -s "$dir/openpgp.pub.gpg" ]; then
  echo "make-keys.sh: gpg made no key" >&2
  exit 1
fi
chmod 0600 "$dir"/*
echo "keys made in $dir (usign $("$tools/bin/usign" -F -p "$dir/usign.pub"))"
