#!/usr/bin/env bash
# The signed feeds of tools/package/make-feed.sh through the real package managers (opkg with
# usign and apk-tools built from third_party/, the host's apt-get and dpkg), each in a root
# configured as a device is: the feed's public key installed as the README says, the feed line,
# `option check_signature` for opkg (whose verify program runs usign as `opkg-key verify` does),
# no --allow-untrusted for apk, `signed-by=` for apt. The feed is served by a loopback HTTP
# server, so a failure counts as on a device (a local apk repository only warns, and `opkg
# update` exits 0 after a failed check): every case is judged by the install, the program on
# disk and the package manager's records. For every arch in the feed:
#   - signed path: update, install, the release program's bytes (0755, root), its -author
#     (under qemu-user on the arch's CPU model) the host build's, removed again;
#   - refused (install fails, nothing installed, nothing recorded): an index changed by one
#     byte, a package changed by one byte, the next release's package in the place of this
#     one's (a valid package: only the index's size and hash refuse it), the key missing,
#     another key, the feed of another arch (mips_24kc against mipsel_24kc and back; for apt a
#     repository without the device's arch); for apt also the Release changed by one byte;
#   - upgrade: installed from this feed, then the same URL serves the next release's feed
#     (version one release higher, programs with a trailer): `opkg upgrade fxquote`, `apk
#     upgrade fxquote`, `apt-get install --only-upgrade fxquote` put the new bytes in place
#     and leave no record of the old version.
# Besides: the keys in keys/ are public, named as a device installs them; no secret key
# material anywhere in the feed (or in --scan DIR); the Release is dated, and signed, at
# SOURCE_DATE_EPOCH (the last commit's time when unset); with --reproduce, a second feed is
# the same tree, byte for byte.
# Usage: feed.sh --feed DIR --keys KEYS --tools PKGTOOLS --release DIR
#          (--host-build BUILD | --expect FILE) [--reproduce DIR2] [--scan DIR]
#   --keys  the key set the feed was signed with (make-keys.sh): the next release's feed is
#           signed with it, and its secret files are what the feed must not hold
#   --scan  where no secret key material may be (default: the feed), e.g. the whole dist/
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/package/arches.sh
. "$repo/tools/package/arches.sh"
feed='' keys='' tools='' release='' host_build='' expect_file='' reproduce='' scan=''
while [ $# -gt 0 ]; do
  case $1 in
    --feed) feed=$2 ;;
    --keys) keys=$2 ;;
    --tools) tools=$2 ;;
    --release) release=$2 ;;
    --host-build) host_build=$2 ;;
    --expect) expect_file=$2 ;;
    --reproduce) reproduce=$2 ;;
    --scan) scan=$2 ;;
    *) echo "feed.sh: unknown argument $1" >&2; exit 64 ;;
  esac
  shift 2
done
if [ -z "$feed" ] || [ -z "$keys" ] || [ -z "$tools" ] || [ -z "$release" ] ||
  { [ -z "$host_build" ] && [ -z "$expect_file" ]; }; then
  echo "feed.sh: missing argument" >&2
  exit 64
fi
feed=$(cd "$feed" && pwd)
keys=$(cd "$keys" && pwd)
tools=$(cd "$tools" && pwd)
release=$(cd "$release" && pwd)
opkg=$tools/bin/opkg
apk=$tools/bin/apk
usign=$tools/bin/usign
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct)}
version=$(cat "$repo/VERSION")
next=${version%-r*}-r$((${version##*-r} + 1))
# Downloads go to the loopback server, never through a proxy.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export LC_ALL=C
work=$(mktemp -d)
server=''
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

passed=0 failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; shift; for line in "$@"; do echo "    $line"; done; failed=$((failed + 1)); }
finish() {
  echo "feed: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
check() { # check NAME PROBLEM... : passes when no problem is given
  local name=$1; shift
  if [ $# -eq 0 ]; then pass "$name"; else fail "$name" "$@"; fi
}

if [ -n "$host_build" ]; then
  "$host_build/fxquote" -author >"$work/expected" 2>&1 || {
    fail "the host build's about block" "$host_build/fxquote -author failed"; finish; }
else
  cp "$expect_file" "$work/expected"
fi

shopt -s nullglob
opkg_arches=() apk_arches=() deb_arches=()
for d in "$feed"/opkg/*/; do d=${d%/}; opkg_arches+=("${d##*/}"); done
for d in "$feed"/apk/*/; do d=${d%/}; apk_arches+=("${d##*/}"); done
for d in "$feed"/apt/dists/stable/main/binary-*/; do d=${d%/}; deb_arches+=("${d##*binary-}"); done
[ ${#opkg_arches[@]} -gt 0 ] || [ ${#deb_arches[@]} -gt 0 ] || {
  fail "the feed" "no opkg, apk or apt folder in $feed"; finish; }

# --- the published keys ----------------------------------------------------------------------
p=()
fingerprint=$("$usign" -F -p "$keys/usign.pub")
cmp -s "$feed/keys/$fingerprint" "$keys/usign.pub" ||
  p+=("keys/$fingerprint is not the usign public key (opkg-key add names it by its fingerprint)")
cmp -s "$feed/keys/fxquote.pem" "$keys/apk.pub.pem" ||
  p+=("keys/fxquote.pem is not the apk public key")
[ "$(head -n 1 "$feed/keys/fxquote.pem")" = "-----BEGIN PUBLIC KEY-----" ] ||
  p+=("keys/fxquote.pem is no PEM PUBLIC KEY")
cmp -s "$feed/keys/fxquote.gpg" "$keys/openpgp.pub.gpg" ||
  p+=("keys/fxquote.gpg is not the OpenPGP public key")
gpg --list-packets "$feed/keys/fxquote.gpg" 2>/dev/null | grep -q '^:public key packet:' ||
  p+=("keys/fxquote.gpg holds no binary OpenPGP public key")
gpg --list-packets "$feed/keys/fxquote.gpg" 2>/dev/null | grep -q 'secret' &&
  p+=("keys/fxquote.gpg holds a secret key packet")
extra=$(find "$feed/keys" -mindepth 1 -printf '%P\n' | grep -vxF -e "$fingerprint" -e fxquote.pem \
  -e fxquote.gpg)
[ -z "$extra" ] || p+=("keys/ holds more: $extra")
check "keys/: the three public keys, the usign key named by its fingerprint" "${p[@]}"

# --- the fixtures ----------------------------------------------------------------------------
# The next release: the same programs with a trailer (the bytes tell the versions apart), one
# release higher, signed with the same keys, dated a second later (as the commit that raises
# VERSION would be: a server then tells apt that the lists changed).
targets=()
for a in "${opkg_arches[@]}" "${deb_arches[@]}"; do
  t=$(target_of_arch "$a") || { fail "$a: no program serves this arch"; finish; }
  [[ " ${targets[*]} " == *" $t "* ]] || targets+=("$t")
done
mkdir -p "$work/next-programs"
for t in "${targets[@]}"; do
  cp "$release/fxquote-$t-linux" "$work/next-programs/"
  printf '\nfxquote %s\n' "$next" >>"$work/next-programs/fxquote-$t-linux"
done
if ! SOURCE_DATE_EPOCH=$((epoch + 1)) "$repo/tools/package/make-packages.sh" \
  --release "$work/next-programs" --tools "$tools" --out "$work/next-dist" \
  --targets "${targets[*]}" --only "${opkg_arches[*]} ${deb_arches[*]}" --version "$next" \
  >"$work/next.log" 2>&1 ||
  ! SOURCE_DATE_EPOCH=$((epoch + 1)) "$repo/tools/package/make-feed.sh" \
    --dist "$work/next-dist" --keys "$keys" --tools "$tools" --out "$work/next" \
    >>"$work/next.log" 2>&1; then
  fail "the next release's feed ($next)" "$(tail -n 5 "$work/next.log")"
  finish
fi
# Another key set, whose public keys a device may hold by mistake.
if ! "$repo/tools/package/make-keys.sh" --tools "$tools" "$work/other-keys" \
  >"$work/keys.log" 2>&1; then
  fail "another key set" "$(tail -n 5 "$work/keys.log")"
  finish
fi
# For apt, a repository of one arch only (the one under test), signed with the same keys.
for a in "${deb_arches[@]}"; do
  mkdir -p "$work/dist-$a"
  cp "$feed"/apt/pool/main/f/fxquote/fxquote_*_"$a".deb "$work/dist-$a/"
done

# The tree the server publishes: the feed, the next one, and altered copies of the feed (hard
# links for what is not altered; an altered file is written anew, never in place).
srv=$work/srv
mkdir -p "$srv"
ln -s "$feed" "$srv/feed"
ln -s "$work/next" "$srv/next"
for a in "${deb_arches[@]}"; do
  "$repo/tools/package/make-feed.sh" --dist "$work/dist-$a" --keys "$keys" --tools "$tools" \
    --out "$srv/only-$a" >/dev/null 2>"$work/only.log" ||
    { fail "a repository of $a only" "$(tail -n 5 "$work/only.log")"; finish; }
done
altered() { # altered NAME: a copy of the feed to alter
  cp -al "$feed" "$srv/$1"
}
# alter HOW FILE...: each file written anew (never in place: the copies are hard links).
#   letter: one letter of the description, in the signed text: a change no other check would
#           catch (an apk index is deflated: changed inside, deflated again)
#   label:  one letter of the Release's Label
#   flip:   one bit of the middle byte
alter() {
  python3 - "$@" <<'EOF'
import os, sys, zlib
how, files = sys.argv[1], sys.argv[2:]
def change(d, old, new):
    if old not in d:
        sys.exit(f"no {old!r} to change")
    return d.replace(old, new, 1)
for p in files:
    d = open(p, "rb").read()
    if how == "flip":
        d = d[:len(d) // 2] + bytes([d[len(d) // 2] ^ 1]) + d[len(d) // 2 + 1:]
    elif how == "label":
        d = change(d, b"Label: fxquote", b"Label: Fxquote")
    elif d[:4] == b"ADBd":
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        body = change(zlib.decompress(d[4:], -15), b"bank's latest", b"Bank's latest")
        d = b"ADBd" + c.compress(body) + c.flush()
    else:
        d = change(d, b"bank's latest", b"Bank's latest")
    open(p + ".new", "wb").write(d)
    os.replace(p + ".new", p)
EOF
}
altered index-byte
lists=("$srv"/index-byte/opkg/*/Packages "$srv"/index-byte/apt/dists/stable/main/binary-*/Packages)
alter letter "${lists[@]}" "$srv"/index-byte/apk/*/packages.adb ||
  { fail "an index altered"; finish; }
for f in "${lists[@]}"; do rm "$f.gz" && gzip -9 -n -c "$f" >"$f.gz"; done
altered release-byte
if [ ${#deb_arches[@]} -gt 0 ]; then
  alter label "$srv"/release-byte/apt/dists/stable/{Release,InRelease} ||
    { fail "a Release altered"; finish; }
fi
altered package-byte
alter flip "$srv"/package-byte/opkg/*/*.ipk "$srv"/package-byte/apk/*/*.apk \
  "$srv"/package-byte/apt/pool/main/f/fxquote/*.deb || { fail "a package altered"; finish; }
altered package-swapped
swap() { # swap OLD NEW: OLD replaced by a copy of NEW
  rm "$1" && cp "$2" "$1"
}
for a in "${opkg_arches[@]}"; do
  swap "$srv/package-swapped/opkg/$a/fxquote_${version}_$a.ipk" \
    "$work/next/opkg/$a/fxquote_${next}_$a.ipk"
done
for a in "${apk_arches[@]}"; do
  swap "$srv/package-swapped/apk/$a/fxquote-$version.apk" "$work/next/apk/$a/fxquote-$next.apk"
done
for a in "${deb_arches[@]}"; do
  swap "$srv/package-swapped/apt/pool/main/f/fxquote/fxquote_${version}_$a.deb" \
    "$work/next/apt/pool/main/f/fxquote/fxquote_${next}_$a.deb"
done

# A loopback HTTP server for the tree; it ends with this script (or after an hour).
python3 -c '
import functools, http.server, os, sys, threading, time
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                         functools.partial(Quiet, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
parent, start = os.getppid(), time.time()
def watch():
    while os.getppid() == parent and time.time() - start < 3600: time.sleep(1)
    os._exit(0)
threading.Thread(target=watch, daemon=True).start()
server.serve_forever()' "$srv" >"$work/port" 2>"$work/http.log" &
server=$!
# Up to a minute for Python to start on a busy machine; it prints the port once listening.
for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || { fail "the loopback HTTP server" "$(cat "$work/http.log")"; finish; }
url=http://127.0.0.1:$port

# --- devices ---------------------------------------------------------------------------------
# device FORMAT ARCH TREE KEYS -> prints a new root, configured for the feed published at
# $url/TREE with the public keys of KEYS (feed: the feed's own, other, none). opkg's
# configuration is ROOT.conf and its verify program ROOT.verify; apt's state is ROOT.apt.
device() {
  local fmt=$1 arch=$2 tree=$3 with=$4 r fp
  r=$(mktemp -d "$work/root.XXXXXX")
  mkdir -p "$r/usr/bin"
  case $fmt in
    ipk)
      mkdir -p "$r/var/lock" "$r/usr/lib/opkg" "$r/etc/opkg/keys"
      printf '%s\n' 'dest root /' 'lists_dir ext /var/opkg-lists' 'option check_signature' \
        "option verify_program $r.verify" 'arch all 1' 'arch noarch 1' "arch $arch 10" \
        >"$r.conf"
      # opkg-key verify SIG LIST, as OpenWrt's: the list as opkg keeps it (Packages.gz as
      # fetched) uncompressed into usign, with this root's keys.
      cat >"$r.verify" <<EOF
#!/bin/sh
[ "\$1" = verify ] || exit 2
(zcat "\$3" 2>/dev/null || cat "\$3" 2>/dev/null) |
  $usign -V -P $r/etc/opkg/keys -q -x "\$2" -m -
EOF
      chmod 0755 "$r.verify"
      echo "src/gz fxquote $url/$tree/opkg/$arch" >"$r/etc/opkg/customfeeds.conf"
      # opkg-key add: the key under its fingerprint.
      case $with in
        feed) fp=$("$usign" -F -p "$feed/keys/$fingerprint")
          cp "$feed/keys/$fingerprint" "$r/etc/opkg/keys/$fp" ;;
        other) fp=$("$usign" -F -p "$work/other-keys/usign.pub")
          cp "$work/other-keys/usign.pub" "$r/etc/opkg/keys/$fp" ;;
      esac
      ;;
    apk)
      "$apk" --root "$r" --arch "$arch" --initdb --no-network add >/dev/null 2>&1
      mkdir -p "$r/etc/apk/keys" "$r/etc/apk/repositories.d"
      echo "$url/$tree/apk/$arch/packages.adb" >"$r/etc/apk/repositories.d/customfeeds.list"
      case $with in
        feed) cp "$feed/keys/fxquote.pem" "$r/etc/apk/keys/" ;;
        other) cp "$work/other-keys/apk.pub.pem" "$r/etc/apk/keys/fxquote.pem" ;;
      esac
      ;;
    deb)
      local s=$r.apt
      mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates" "$s/etc/apt/apt.conf.d" \
        "$s/etc/apt/sources.list.d" "$s/etc/apt/preferences.d" "$s/etc/apt/trusted.gpg.d" \
        "$s/etc/apt/keyrings" "$s/lists/partial" "$s/cache/archives/partial" "$s/log"
      touch "$r/var/lib/dpkg/status" "$r/var/lib/dpkg/available"
      [ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --root="$r" --add-architecture "$arch"
      # The host's apt configuration is not read: only this file and the state's own folders.
      cat >"$s/apt.conf" <<EOF
Dir "$s/";
Dir::Etc "$s/etc/apt/";
Dir::State "$s/";
Dir::State::Lists "$s/lists/";
Dir::State::status "$r/var/lib/dpkg/status";
Dir::Cache "$s/cache/";
Dir::Log "$s/log/";
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
APT::Sandbox::User "root";
Acquire::Languages "none";
Acquire::http::Proxy "DIRECT";
DPkg::Options { "--root=$r"; "--log=/dev/null"; "--force-script-chrootless"; };
EOF
      echo "deb [signed-by=$s/etc/apt/keyrings/fxquote.gpg] $url/$tree/apt stable main" \
        >"$s/etc/apt/sources.list.d/fxquote.list"
      case $with in
        feed) cp "$feed/keys/fxquote.gpg" "$s/etc/apt/keyrings/fxquote.gpg" ;;
        other) cp "$work/other-keys/openpgp.pub.gpg" "$s/etc/apt/keyrings/fxquote.gpg" ;;
      esac
      ;;
  esac
  echo "$r"
}
# pm FORMAT ROOT COMMAND: update, install, upgrade or remove fxquote as a device owner types it.
pm() {
  local fmt=$1 r=$2
  case $fmt-$3 in
    ipk-update) "$opkg" -f "$r.conf" -o "$r" update ;;
    ipk-install) "$opkg" -f "$r.conf" -o "$r" install fxquote ;;
    ipk-upgrade) "$opkg" -f "$r.conf" -o "$r" upgrade fxquote ;;
    ipk-remove) "$opkg" -f "$r.conf" -o "$r" remove fxquote ;;
    apk-update) "$apk" --root "$r" update ;;
    apk-install) "$apk" --root "$r" add fxquote ;;
    apk-upgrade) "$apk" --root "$r" upgrade fxquote ;;
    apk-remove) "$apk" --root "$r" del fxquote ;;
    deb-update) APT_CONFIG=$r.apt/apt.conf apt-get -q update ;;
    deb-install) APT_CONFIG=$r.apt/apt.conf apt-get -q -y install fxquote ;;
    deb-upgrade) APT_CONFIG=$r.apt/apt.conf apt-get -q -y install --only-upgrade fxquote ;;
    deb-remove) APT_CONFIG=$r.apt/apt.conf apt-get -q -y purge fxquote ;;
  esac </dev/null
}
# The versions of fxquote the package manager records as installed, one a line.
installed_versions() { # FORMAT ROOT
  case $1 in
    ipk) "$opkg" -f "$2.conf" -o "$2" list-installed 2>/dev/null | sed -n 's/^fxquote - //p' ;;
    apk) "$apk" --root "$2" --no-network info -v 2>/dev/null | sed -n 's/^fxquote-//p' ;;
    deb) dpkg-query --admindir="$2/var/lib/dpkg" -W -f '${Status} ${Version}\n' fxquote \
      2>/dev/null | sed -n 's/^install ok installed //p' ;;
  esac
}
# The package manager's database, where no old version may be left after an upgrade (dpkg's
# own backup of the previous status, status-old, is not part of it).
database() { # FORMAT ROOT
  case $1 in
    ipk) echo "$2/usr/lib/opkg" ;;
    apk) echo "$2/lib/apk/db" ;;
    deb) echo "$2/var/lib/dpkg" ;;
  esac
}
pm_name() { case $1 in ipk) echo opkg ;; apk) echo apk ;; deb) echo apt ;; esac; }
# The program as installed, against the one expected: bytes, mode and owner.
program_problems() { # ROOT EXPECTED-FILE
  local got
  if [ ! -f "$1/usr/bin/fxquote" ]; then echo "no /usr/bin/fxquote"; return; fi
  got=$(stat -c '%a %u %g' "$1/usr/bin/fxquote")
  [ "$got" = "755 0 0" ] || echo "/usr/bin/fxquote is $got, not 755 0 0"
  cmp -s "$1/usr/bin/fxquote" "$2" || echo "/usr/bin/fxquote differs from $2"
}
author_problems() { # ROOT TARGET
  # shellcheck disable=SC2046 # the runner is a command and its arguments
  if ! $(runner_of "$2") "$1/usr/bin/fxquote" -author >"$work/got" 2>&1 ||
    ! cmp -s "$work/got" "$work/expected"; then
    echo "-author on ${qemu_cpu[$2]:-the host}: $(diff "$work/expected" "$work/got" | head -n 5)"
  fi
}

signed_path() { # FORMAT ARCH
  local fmt=$1 arch=$2 target r log name pm_ cpu p=()
  target=$(target_of_arch "$arch")
  pm_=$(pm_name "$fmt")
  name="$arch $pm_"
  r=$(device "$fmt" "$arch" feed feed)
  log=$work/$fmt-$arch.log
  if ! pm "$fmt" "$r" update >"$log" 2>&1 || ! pm "$fmt" "$r" install >>"$log" 2>&1; then
    fail "$name: update and install from the signed feed" "$(tail -n 5 "$log")"
    return
  fi
  # opkg checks a signature only when built for it and told to: it says so when it did.
  [ "$fmt" = ipk ] && ! grep -q 'Signature check passed' "$log" &&
    p+=("opkg update did not check the signature")
  mapfile -t -O "${#p[@]}" p < <(program_problems "$r" "$release/fxquote-$target-linux")
  [ "$(installed_versions "$fmt" "$r")" = "$version" ] ||
    p+=("$version is not recorded as installed")
  mapfile -t -O "${#p[@]}" p < <(author_problems "$r" "$target")
  cpu=${qemu_cpu[$target]:-the host}
  check "$name: updated, installed from the signed feed, the release program, -author on $cpu" \
    "${p[@]}"
  p=()
  pm "$fmt" "$r" remove >>"$log" 2>&1 || p+=("removal failed: $(tail -n 3 "$log")")
  [ -e "$r/usr/bin/fxquote" ] && p+=("/usr/bin/fxquote is still there")
  [ -z "$(installed_versions "$fmt" "$r")" ] || p+=("still recorded as installed")
  check "$name: removed" "${p[@]}"
}

# refused FORMAT DEVICE-ARCH TREE KEYS FEED-ARCH WHAT
refused() {
  local fmt=$1 arch=$2 tree=$3 with=$4 feed_arch=$5 what=$6 r log p=()
  r=$(device "$fmt" "$arch" "$tree" "$with")
  # A device of another arch pointed at this arch's feed: the line names the feed's arch.
  case $fmt in
    ipk) echo "src/gz fxquote $url/$tree/opkg/$feed_arch" >"$r/etc/opkg/customfeeds.conf" ;;
    apk) echo "$url/$tree/apk/$feed_arch/packages.adb" \
      >"$r/etc/apk/repositories.d/customfeeds.list" ;;
  esac
  log=$work/refused.log
  pm "$fmt" "$r" update >"$log" 2>&1
  if pm "$fmt" "$r" install >>"$log" 2>&1; then p+=("the install succeeded"); fi
  [ -e "$r/usr/bin/fxquote" ] && p+=("/usr/bin/fxquote was installed")
  [ -z "$(installed_versions "$fmt" "$r")" ] || p+=("recorded as installed")
  # opkg deletes a list whose signature fails.
  case $fmt-$tree-$with in
    ipk-index-byte-feed | ipk-feed-none | ipk-feed-other)
      [ -e "$r/var/opkg-lists/fxquote" ] && p+=("opkg kept the list whose signature failed") ;;
  esac
  check "$feed_arch $(pm_name "$fmt"): refused: $what" "${p[@]}" \
    ${p[0]+"$(grep -v '^ *$' "$log" | tail -n 4)"}
}

upgrade() { # FORMAT ARCH
  local fmt=$1 arch=$2 target r log name p=() left
  target=$(target_of_arch "$arch")
  ln -sfn "$feed" "$srv/live"
  r=$(device "$fmt" "$arch" live feed)
  log=$work/upgrade.log
  if ! pm "$fmt" "$r" update >"$log" 2>&1 || ! pm "$fmt" "$r" install >>"$log" 2>&1; then
    fail "$arch $(pm_name "$fmt"): upgrade: $version installed" "$(tail -n 5 "$log")"
    return
  fi
  # The maintainer publishes the next release at the same place.
  ln -sfn "$work/next" "$srv/live"
  if ! pm "$fmt" "$r" update >>"$log" 2>&1 || ! pm "$fmt" "$r" upgrade >>"$log" 2>&1; then
    fail "$arch $(pm_name "$fmt"): upgrade to $next" "$(tail -n 5 "$log")"
    return
  fi
  mapfile -t p < <(program_problems "$r" "$work/next-programs/fxquote-$target-linux")
  [ "$(installed_versions "$fmt" "$r" | tr '\n' ' ')" = "$next " ] ||
    p+=("recorded as installed: $(installed_versions "$fmt" "$r" | tr '\n' ' ')")
  left=$(grep -rlF -- "$version" "$(database "$fmt" "$r")" | grep -v '/status-old$')
  [ -z "$left" ] || p+=("$version still in $(echo "$left" | sed "s|$r/||" | tr '\n' ' ')")
  mapfile -t -O "${#p[@]}" p < <(author_problems "$r" "$target")
  name="$arch $(pm_name "$fmt")"
  check "$name: upgraded from $version to $next: the new program, only $next recorded" "${p[@]}"
}

# --- the cases -------------------------------------------------------------------------------
# The refusals every device must make: served tree, keys on the device, what it is.
refusals=(
  "index-byte feed an index changed by one byte (its signature no longer matches)"
  "package-byte feed a package changed by one byte"
  "package-swapped feed the next release's package in this one's place (size and hash)"
  "feed none the feed's key missing"
  "feed other another key"
)
# The usual mistake on a router: the big-endian feed on a little-endian device, or back.
other_arch() { case $1 in mipsel_24kc) echo mips_24kc ;; mips_24kc) echo mipsel_24kc ;; esac; }
for fmt in ipk apk; do
  if [ "$fmt" = ipk ]; then arches=("${opkg_arches[@]}"); else arches=("${apk_arches[@]}"); fi
  for a in "${arches[@]}"; do
    signed_path "$fmt" "$a"
    for c in "${refusals[@]}"; do
      read -r tree with what <<<"$c"
      refused "$fmt" "$a" "$tree" "$with" "$a" "$what"
    done
    o=$(other_arch "$a")
    [ -n "$o" ] && refused "$fmt" "$o" feed feed "$a" "the feed of $a on a $o device"
    upgrade "$fmt" "$a"
  done
done
for a in "${deb_arches[@]}"; do
  signed_path deb "$a"
  for c in "${refusals[@]}" \
    "release-byte feed the Release changed by one byte (InRelease and Release)"; do
    read -r tree with what <<<"$c"
    refused deb "$a" "$tree" "$with" "$a" "$what"
  done
  o=amd64
  [ "$a" = amd64 ] && o=arm64
  refused deb "$o" "only-$a" feed "$a" "a repository of $a only on an $o device"
  upgrade deb "$a"
done

# --- dated at the last commit ----------------------------------------------------------------
if [ ${#deb_arches[@]} -gt 0 ]; then
  p=()
  want=$(date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')
  got=$(sed -n 's/^Date: //p' "$feed/apt/dists/stable/Release")
  [ "$got" = "$want" ] || p+=("Release's Date is $got, not $want")
  # gpgv checks each signature with the published keyring and tells its time.
  mkdir -p "$work/gpgv"
  for f in InRelease "Release.gpg Release"; do
    # shellcheck disable=SC2086 # the signature file, and for a detached one the data
    t=$(cd "$feed/apt/dists/stable" && gpgv --homedir "$work/gpgv" --status-fd 1 \
      --keyring "$feed/keys/fxquote.gpg" $f 2>/dev/null | awk '$2 == "VALIDSIG" { print $5 }')
    [ "$t" = "$epoch" ] || p+=("${f%% *}: no valid signature made at $epoch (${t:-none})")
  done
  check "apt: the Release dated and signed at the last commit ($want)" "${p[@]}"
fi

# --- no secret key material ------------------------------------------------------------------
# Looked for in every file, as it is and, for gzip, decompressed: each base64 line of a secret
# key file (a copy of the file or of its text), and every 16-byte window (stride 16) of what
# the lines decode to that is not also part of the public key (any 32 secret bytes in a row
# leave one of them in the file they land in).
secret_scan() { # DIR...
  python3 - "$keys" "$@" <<'EOF'
import base64, gzip, os, sys
keys, dirs = sys.argv[1], sys.argv[2:]
def lines(data):
    return [l for l in data.splitlines()
            if len(l) >= 20 and not l.startswith((b"-----", b"=")) and b":" not in l]
def decoded(data):
    return base64.b64decode(b"".join(lines(data)))
def read(name):
    return open(os.path.join(keys, name), "rb").read()
public = b"\0".join([decoded(read("usign.pub")), decoded(read("apk.pub.pem")),
                     read("openpgp.pub.gpg")])
needles = {}
for f in ("usign.sec", "apk.sec.pem", "openpgp.sec.asc"):
    data = read(f)
    for l in lines(data):
        needles[l] = f
    b = decoded(data)
    for i in range(0, len(b) - 15, 16):
        if b[i:i + 16] not in public:
            needles[b[i:i + 16]] = f
found = []
for d in dirs:
    for root, _, files in os.walk(d):
        for name in files:
            path = os.path.join(root, name)
            views = [open(path, "rb").read()]
            if views[0][:2] == b"\x1f\x8b":
                try:
                    views.append(gzip.decompress(views[0]))
                except OSError:
                    pass
            for w, f in needles.items():
                if any(w in v for v in views):
                    found.append(f"{path}: part of {f}")
                    break
print(len(needles))
for f in found:
    print(f)
EOF
}
mapfile -t out < <(secret_scan "${scan:-$feed}" "$work/next")
if [ "${out[0]:-0}" -lt 20 ]; then
  fail "no secret key material in the feed" "only ${out[0]:-0} pieces of secret to look for"
else
  where=${scan:-the feed}
  check "no secret key material in $where or the next feed (${out[0]} pieces looked for)" \
    "${out[@]:1}"
fi

# --- reproducible ----------------------------------------------------------------------------
if [ -n "$reproduce" ]; then
  list() { (cd "$1" && find . -mindepth 1 -printf '%y %P\n' | sort); }
  p=()
  d=$(diff <(list "$feed") <(list "$reproduce") | head -n 5)
  [ -z "$d" ] || p+=("the file lists differ:" "$d")
  d=$(diff -rq "$feed" "$reproduce" 2>&1 | head -n 5)
  [ -z "$d" ] || p+=("$d")
  check "a second run made the same feed ($(find "$feed" -type f | wc -l) files)" "${p[@]}"
fi
finish
