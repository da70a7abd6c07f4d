#!/usr/bin/env bash
# Round trip of the packages through the real package managers (opkg and apk-tools built from
# third_party/, the host's dpkg):
#   - dist/SHA256SUMS matches the files;
#   - each package installed into a root that holds only /usr/bin and the package manager's
#     own state: /usr/bin/fxquote is the release program's bytes, mode 0755, owner root; run
#     there with -author (under qemu-user on the weakest CPU its arch serves, natively on
#     x86_64) it prints the host build's about block; removed, it leaves nothing behind but
#     the package manager's own records, which no longer list it;
#   - a package refused by a package manager configured for another arch (opkg and apk:
#     mips_24kc against mipsel_24kc, arm_cortex-a9_neon against arm_cortex-a9, x86_64 against
#     i386_pentium4, mips64_mips64r2 against mips64el_mips64r2, powerpc64_e5500 against
#     powerpc_8548, each way where the package exists; dpkg: arm64 against the host's amd64);
#   - with --lintian, lintian on each .deb (overrides are in the package);
#   - with --reproduce OUT2, a second dist made by a second run compared byte for byte.
# Usage: run.sh --dist DIR --tools PKGTOOLS --release DIR (--host-build BUILD | --expect FILE)
#          [--only "ARCH ..."] [--lintian] [--reproduce DIR2]
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/package/arches.sh
. "$repo/tools/package/arches.sh"
dist='' tools='' release='' host_build='' expect_file='' only='' lintian=0 reproduce=''
while [ $# -gt 0 ]; do
  case $1 in
    --dist) dist=$2; shift 2 ;;
    --tools) tools=$2; shift 2 ;;
    --release) release=$2; shift 2 ;;
    --host-build) host_build=$2; shift 2 ;;
    --expect) expect_file=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --lintian) lintian=1; shift ;;
    --reproduce) reproduce=$2; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 64 ;;
  esac
done
if [ -z "$dist" ] || [ -z "$tools" ] || [ -z "$release" ] ||
  { [ -z "$host_build" ] && [ -z "$expect_file" ]; }; then
  echo "run.sh: missing argument" >&2
  exit 64
fi
dist=$(cd "$dist" && pwd)
release=$(cd "$release" && pwd)
opkg=$(cd "$tools" && pwd)/bin/opkg
apk=$(cd "$tools" && pwd)/bin/apk
version=$(cat "$repo/VERSION")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0 failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; shift; for line in "$@"; do echo "    $line"; done; failed=$((failed + 1)); }
finish() {
  echo "packages: $passed passed, $failed failed"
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

wanted() { [ -z "$only" ] || [[ " $only " == *" $1 "* ]]; }

# --- the sums ------------------------------------------------------------------------------
if [ -f "$dist/SHA256SUMS" ]; then
  mapfile -t p < <(cd "$dist" && sha256sum --quiet -c SHA256SUMS 2>&1)
  check "SHA256SUMS matches the packages in $(basename "$dist")" "${p[@]}"
else
  fail "SHA256SUMS" "missing: $dist/SHA256SUMS"
fi

# --- the package managers' roots -------------------------------------------------------------
# A device's root before anything is installed: /usr/bin and the package manager's state.
new_root() { # new_root FORMAT ARCH -> prints the root; opkg's configuration is ROOT.conf
  local r
  r=$(mktemp -d "$work/root.XXXXXX")
  mkdir -p "$r/usr/bin"
  case $1 in
    ipk)
      mkdir -p "$r/var/lock" "$r/usr/lib/opkg"
      printf 'dest root /\nlists_dir ext /var/opkg-lists\narch all 1\narch noarch 1\narch %s 10\n' \
        "$2" >"$r.conf"
      ;;
    deb) mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates"
      touch "$r/var/lib/dpkg/status" "$r/var/lib/dpkg/available"
      # A root for another Debian arch is a multiarch one: the host's dpkg then takes it.
      [ "$2" = "$(dpkg --print-architecture)" ] || dpkg --root="$r" --add-architecture "$2" ;;
  esac
  echo "$r"
}
# The package manager's own state, which stays after a removal.
state_paths() {
  case $1 in
    ipk) echo '^(usr/lib/opkg|var/lock|var/opkg-lists)(/|$)' ;;
    apk) echo '^(etc/apk|lib/apk|var/cache/apk|var/log/apk\.log)(/|$)|^(etc|lib|var|var/cache|var/log)$' ;;
    deb) echo '^var/lib/dpkg(/|$)|^(var|var/lib)$' ;;
  esac
}
tree() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort); }

pm_install() { # FORMAT ARCH ROOT FILE
  case $1 in
    ipk) "$opkg" -f "$3.conf" -o "$3" install "$4" ;;
    apk) "$apk" --root "$3" --arch "$2" --allow-untrusted --initdb --no-network add "$4" ;;
    deb) dpkg --root="$3" --log=/dev/null -i "$4" ;;
  esac
}
pm_remove() { # FORMAT ROOT
  case $1 in
    ipk) "$opkg" -f "$2.conf" -o "$2" remove fxquote ;;
    apk) "$apk" --root "$2" --no-network del fxquote ;;
    deb) dpkg --root="$2" --log=/dev/null --purge fxquote ;;
  esac
}
pm_lists_it() { # FORMAT ROOT: succeeds when the package manager records fxquote as installed
  case $1 in
    ipk) "$opkg" -f "$2.conf" -o "$2" list-installed 2>/dev/null | grep -q '^fxquote ' ;;
    apk) "$apk" --root "$2" --no-network info -e fxquote >/dev/null 2>&1 ;;
    deb) dpkg-query --admindir="$2/var/lib/dpkg" -W -f '${Status}' fxquote 2>/dev/null |
      grep -q ' installed$' ;;
  esac
}

round_trip() { # FORMAT ARCH FILE
  local fmt=$1 arch=$2 file=$3 target r name got before after left log
  name="$arch .$fmt"
  target=$(target_of_arch "$arch") || { fail "$name: no program serves this arch"; return; }
  r=$(new_root "$fmt" "$arch")
  log=$work/$fmt-$arch.log
  [ "$fmt" = apk ] && before='' || before=$(tree "$r")
  if ! pm_install "$fmt" "$arch" "$r" "$file" >"$log" 2>&1; then
    fail "$name: installed" "$(tail -n 5 "$log")"
    return
  fi
  local p=()
  [ -f "$r/usr/bin/fxquote" ] || p+=("no /usr/bin/fxquote")
  if [ -f "$r/usr/bin/fxquote" ]; then
    got=$(stat -c '%a %u %g %F' "$r/usr/bin/fxquote")
    [ "$got" = "755 0 0 regular file" ] || p+=("/usr/bin/fxquote is $got, not 755 0 0 regular file")
    cmp -s "$r/usr/bin/fxquote" "$release/fxquote-$target-linux" ||
      p+=("/usr/bin/fxquote differs from $release/fxquote-$target-linux")
  fi
  pm_lists_it "$fmt" "$r" || p+=("the package manager does not list fxquote as installed")
  check "$name: installed, /usr/bin/fxquote 0755 root, the release program's bytes" "${p[@]}"

  # shellcheck disable=SC2046 # the runner is a command and its arguments
  if $(runner_of "$target") "$r/usr/bin/fxquote" -author >"$work/got" 2>&1 &&
    cmp -s "$work/got" "$work/expected"; then
    pass "$name: the installed program's -author on ${qemu_cpu[$target]:-the host} is the host build's"
  else
    fail "$name: the installed program's -author on ${qemu_cpu[$target]:-the host}" \
      "$(diff "$work/expected" "$work/got" | head -n 10)"
  fi

  p=()
  pm_remove "$fmt" "$r" >>"$log" 2>&1 || p+=("removal failed: $(tail -n 3 "$log")")
  pm_lists_it "$fmt" "$r" && p+=("still listed as installed")
  after=$(tree "$r" | grep -Ev "$(state_paths "$fmt")")
  # apk also drops empty folders that no package owns (/usr/bin here): a subset is enough.
  left=$(comm -13 <(printf '%s\n' "$before" | grep -v '^$') <(printf '%s\n' "$after" | grep -v '^$'))
  [ -z "$left" ] || p+=("left behind: $(echo "$left" | tr '\n' ' ')")
  check "$name: removed, nothing left but the package manager's state" "${p[@]}"
}

refused() { # FORMAT CONFIGURED_ARCH FILE
  local fmt=$1 arch=$2 file=$3 r rc
  r=$(new_root "$fmt" "$arch")
  # apk's root is made for the configured arch first, as on a device.
  [ "$fmt" = apk ] && "$apk" --root "$r" --arch "$arch" --initdb --no-network add >/dev/null 2>&1
  case $fmt in
    apk) "$apk" --root "$r" --allow-untrusted --no-network add "$file" >"$work/refused.log" 2>&1 ;;
    *) pm_install "$fmt" "$arch" "$r" "$file" >"$work/refused.log" 2>&1 ;;
  esac
  rc=$?
  local p=()
  [ "$rc" -ne 0 ] || p+=("exit status 0")
  [ -e "$r/usr/bin/fxquote" ] && p+=("/usr/bin/fxquote was installed")
  pm_lists_it "$fmt" "$r" && p+=("listed as installed")
  local pm=apk
  case $fmt in ipk) pm=opkg ;; deb) pm=dpkg ;; esac
  check "$(basename "$file") refused by $pm configured for $arch" "${p[@]}" \
    ${p[0]+"$(tail -n 3 "$work/refused.log")"}
}

# --- round trips -----------------------------------------------------------------------------
shopt -s nullglob
packages=("$dist"/fxquote_"$version"_*.ipk "$dist"/fxquote_"$version"_*.apk "$dist"/fxquote_"$version"_*.deb)
[ ${#packages[@]} -gt 0 ] || { fail "packages" "none in $dist"; finish; }
for f in "${packages[@]}"; do
  b=$(basename "$f")
  fmt=${b##*.}
  arch=${b#fxquote_"$version"_}
  arch=${arch%.*}
  wanted "$arch" || continue
  round_trip "$fmt" "$arch" "$f"
done

# --- the wrong arch --------------------------------------------------------------------------
# The usual mistakes: the big-endian package on a little-endian device or back (MIPS32 and
# MIPS64, XScale); on ARM, the package of a Cortex-A9 with NEON on one without an FPU (Broadcom
# Northstar) or back; the 64-bit package on a 32-bit system or back (x86, PowerPC).
for pair in "mips_24kc mipsel_24kc" "mipsel_24kc mips_24kc" "arm_cortex-a9_neon arm_cortex-a9" \
  "arm_cortex-a9 arm_cortex-a9_neon" "x86_64 i386_pentium4" "i386_pentium4 x86_64" \
  "mips64_mips64r2 mips64el_mips64r2" "mips64el_mips64r2 mips64_mips64r2" \
  "powerpc64_e5500 powerpc_8548" "powerpc_8548 powerpc64_e5500" "armeb_xscale arm_xscale" \
  "arm_xscale armeb_xscale"; do
  read -r pkg_arch dev_arch <<<"$pair"
  wanted "$pkg_arch" || continue
  for fmt in ipk apk; do
    f=$dist/fxquote_${version}_$pkg_arch.$fmt
    [ -f "$f" ] && refused "$fmt" "$dev_arch" "$f"
  done
done
host_deb_arch=$(dpkg --print-architecture)
for f in "$dist"/fxquote_"$version"_*.deb; do
  a=${f##*_}
  a=${a%.deb}
  wanted "$a" && [ "$a" != "$host_deb_arch" ] && refused deb "$host_deb_arch" "$f"
done

# --- lintian ---------------------------------------------------------------------------------
if [ "$lintian" = 1 ]; then
  for f in "$dist"/fxquote_"$version"_*.deb; do
    a=${f##*_}
    wanted "${a%.deb}" || continue
    out=$(lintian --fail-on error,warning -I "$f" 2>&1 | grep -v '^running with root privileges')
    rc=${PIPESTATUS[0]}
    if [ "$rc" -eq 0 ]; then pass "lintian $(basename "$f"): no error or warning"
    else fail "lintian $(basename "$f")" "$out"; fi
  done
fi

# --- reproducible ----------------------------------------------------------------------------
if [ -n "$reproduce" ]; then
  if cmp -s "$dist/SHA256SUMS" "$reproduce/SHA256SUMS"; then
    pass "a second run made the same bytes ($(wc -l <"$dist/SHA256SUMS") packages)"
  else
    fail "a second run made other bytes" "$(diff "$dist/SHA256SUMS" "$reproduce/SHA256SUMS" | head)"
  fi
fi
finish
