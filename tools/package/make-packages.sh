#!/usr/bin/env bash
# Packages the release programs: for each OpenWrt arch a program serves an .ipk (opkg) and an
# .apk (apk-tools v3), and for the Debian arches a .deb; then OUT/SHA256SUMS.
# Usage: tools/package/make-packages.sh --release DIR --tools PKGTOOLS --out OUT
#          [--targets "x86_64 mipsel ..."] [--only "ARCH ..."] [--version V]
#   --release  folder holding fxquote-<target>-linux
#   --tools    what tools/package/build-tools.sh built (bin/apk)
#   --targets  programs to package (default: every one in tools/package/arches.sh)
#   --only     package arches to make (OpenWrt or Debian names; default: all of the targets')
#   --version  the packages' version (default: the one in VERSION; the feed tests make the next
#              release's packages with it)
# Reproducible: every mtime is SOURCE_DATE_EPOCH (the last commit's time when unset), entries
# are sorted, owners are root/0 without user names, gzip writes no name or time.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/package/arches.sh
. "$repo/tools/package/arches.sh"

release='' tools='' out='' targets=$all_targets only='' version=''
while [ $# -gt 0 ]; do
  case $1 in
    --release) release=$2 ;;
    --tools) tools=$2 ;;
    --out) out=$2 ;;
    --targets) targets=$2 ;;
    --only) only=$2 ;;
    --version) version=$2 ;;
    *) echo "make-packages.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$release" ] || [ -z "$tools" ] || [ -z "$out" ]; then
  echo "usage: make-packages.sh --release DIR --tools PKGTOOLS --out OUT [--targets T] [--only A]" \
    "[--version V]" >&2
  exit 2
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct)}
export LC_ALL=C TZ=UTC
umask 022
version=${version:-$(cat "$repo/VERSION")}
apk=$(cd "$tools" && pwd)/bin/apk
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The about block's defaults name the project's site and address; the packages use the same.
cmake_default() { sed -n "s/^set($1 \"\\([^\"]*\\)\".*/\\1/p" "$repo/CMakeLists.txt"; }
url=$(cmake_default FXQUOTE_ABOUT_WEBSITE)
maintainer="fxquote <$(cmake_default FXQUOTE_ABOUT_EMAIL)>"
license=MIT
summary="bank's latest foreign-exchange quotations as a table"
about="A static HTTPS client that fetches a bank's latest foreign-exchange
quotations and prints them as a plain-text table. It trusts only the root
certificates compiled in, needs no shared library and writes no file."

wanted() { [ -z "$only" ] || [[ " $only " == *" $1 "* ]]; }

# A file tree whose modes, owners and times are fixed; $1 is its root.
normalise() {
  chown -R 0:0 "$1"
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# A reproducible tar.gz of the folder $1's contents ("./..." names), written to $2.
targz() {
  (cd "$1" && tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - .) | gzip -n -9 >"$2"
}

# The program's tree as every OpenWrt package installs it: /usr/bin/fxquote, 0755.
program_tree() { # target dir
  mkdir -p "$2/usr/bin"
  install -m 0755 "$release/fxquote-$1-linux" "$2/usr/bin/fxquote"
  normalise "$2"
}

make_ipk() { # target arch
  local w=$work/ipk-$2 size
  program_tree "$1" "$w/data"
  size=$(stat -c %s "$w/data/usr/bin/fxquote")
  mkdir -p "$w/control" "$w/outer"
  {
    echo "Package: fxquote"
    echo "Version: $version"
    echo "Source: fxquote"
    echo "SourceName: fxquote"
    echo "License: $license"
    echo "Section: net"
    echo "URL: $url"
    echo "Maintainer: $maintainer"
    echo "Architecture: $2"
    echo "Installed-Size: $size"
    echo "Description:  $summary"
  } >"$w/control/control"
  normalise "$w/control"
  targz "$w/control" "$w/outer/control.tar.gz"
  targz "$w/data" "$w/outer/data.tar.gz"
  echo "2.0" >"$w/outer/debian-binary"
  normalise "$w/outer"
  # opkg reads the members in this order, so they are listed, not sorted.
  (cd "$w/outer" && tar --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" --no-recursion -cf - ./debian-binary ./control.tar.gz \
    ./data.tar.gz) | gzip -n -9 >"$out/$(ipk_name "$2" "$version")"
}

make_apk() { # target arch
  local w=$work/apk-$2
  program_tree "$1" "$w/data"
  # mkpkg takes file times from SOURCE_DATE_EPOCH and owners from the files (root here);
  # extended attributes of the build machine's file system are left out.
  "$apk" mkpkg --no-xattrs --files "$w/data" --output "$out/$(apk_name "$2" "$version")" \
    --info name:fxquote --info "version:$version" --info "arch:$2" \
    --info "description:$summary" --info "license:$license" --info origin:fxquote \
    --info "maintainer:$maintainer" --info "url:$url"
}

make_deb() { # target debian-arch
  local w=$work/deb-$2 root doc kib
  root=$w/root
  doc=$root/usr/share/doc/fxquote
  mkdir -p "$root/usr/bin" "$root/usr/share/man/man1" "$doc" "$root/usr/share/lintian/overrides"
  install -m 0755 "$release/fxquote-$1-linux" "$root/usr/bin/fxquote"
  gzip -n -9 <"$repo/packaging/fxquote.1" >"$root/usr/share/man/man1/fxquote.1.gz"
  install -m 0644 "$repo/packaging/copyright" "$doc/copyright"
  gzip -n -9 <"$repo/packaging/changelog" >"$doc/changelog.gz"
  gzip -n -9 <"$repo/packaging/changelog.Debian" >"$doc/changelog.Debian.gz"
  install -m 0644 "$repo/packaging/lintian-overrides" \
    "$root/usr/share/lintian/overrides/fxquote"
  find "$root" -type f ! -path '*/usr/bin/*' -exec chmod 0644 {} +
  kib=$(du -k -s --apparent-size "$root" | cut -f1)
  mkdir -p "$root/DEBIAN"
  {
    echo "Package: fxquote"
    echo "Version: $version"
    echo "Architecture: $2"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $kib"
    echo "Section: net"
    echo "Priority: optional"
    echo "Homepage: $url"
    echo "Description: $summary"
    while IFS= read -r line; do echo " $line"; done <<<"$about"
  } >"$root/DEBIAN/control"
  (cd "$root" && find usr -type f | sort | xargs md5sum) >"$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  normalise "$root"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out/$(deb_name "$2" "$version")" >/dev/null
}

made=()
for t in $targets; do
  [ -f "$release/fxquote-$t-linux" ] || { echo "no program $release/fxquote-$t-linux" >&2; exit 1; }
  for a in ${openwrt_arches[$t]}; do
    wanted "$a" || continue
    make_ipk "$t" "$a"
    make_apk "$t" "$a"
    made+=("$(ipk_name "$a" "$version")" "$(apk_name "$a" "$version")")
  done
  if [ -n "${deb_arch[$t]:-}" ] && wanted "${deb_arch[$t]}"; then
    make_deb "$t" "${deb_arch[$t]}"
    made+=("$(deb_name "${deb_arch[$t]}" "$version")")
  fi
done
[ ${#made[@]} -gt 0 ] || { echo "make-packages.sh: nothing to make" >&2; exit 1; }
# SHA256SUMS covers every package in OUT, this run's and earlier ones of the same version.
(cd "$out" && find . -maxdepth 1 -type f -name "fxquote_${version}_*" -printf '%f\n' | sort |
  xargs sha256sum >SHA256SUMS)
for f in "${made[@]}"; do printf '%s %s\n' "$(stat -c %s "$out/$f")" "$f"; done
