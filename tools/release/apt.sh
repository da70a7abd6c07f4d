#!/usr/bin/env bash
# Runs apt-get/apt-cache against a private apt state under $RELEASE_DIR/apt, so the host's apt
# configuration stays untouched. The state knows:
#   - the host's Debian entries (bookworm), as binary and source entries, for amd64, mipsel,
#     armhf and arm64 (kernel headers of each release target);
#   - trixie's source entries, for OpenSSL 3.5 (bookworm's 3.0 has no ML-KEM) and musl 1.2.5;
#   - trixie's binary entries for amd64, for its linux-libc-dev, which holds every arch's kernel
#     headers (LoongArch's among them); bookworm stays the default release, so nothing else
#     is taken from trixie unless asked for by name.
# Every entry is signed by the Debian archive keys the host already trusts.
# Usage: apt.sh apt-get|apt-cache ARGS...   (RELEASE_DIR must be set)
set -euo pipefail
: "${RELEASE_DIR:?}"
root="$RELEASE_DIR/apt"
tool="$1"; shift
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

opts=(-o "Dir::State=$root/state" -o "Dir::State::status=$root/state/status"
      -o "Dir::Cache=$root/cache" -o "Dir::Etc::SourceList=$root/sources.list"
      -o "Dir::Etc::SourceParts=$root/empty" -o "Dir::Etc::Preferences=$root/empty/none"
      -o "Dir::Etc::PreferencesParts=$root/empty"
      -o "APT::Architecture=amd64" -o "APT::Architectures::=amd64" -o "APT::Architectures::=mipsel"
      -o "APT::Architectures::=armhf" -o "APT::Architectures::=arm64"
      -o "APT::Get::AllowUnauthenticated=false" -o "Acquire::Languages=none"
      -o "APT::Default-Release=bookworm"
      -o "APT::Sandbox::User=root")

# The state is made again when the entries below change.
entries_recipe="2: bookworm, trixie sources, trixie amd64"
if [ "$(cat "$root/state/lists.done" 2>/dev/null)" != "$entries_recipe" ]; then
  rm -rf "$root/state" "$root/cache"
  mkdir -p "$root/state/lists/partial" "$root/cache/archives/partial" "$root/empty"
  : > "$root/state/status"
  # Same mirrors and suites as the host's Debian entries.
  debian_entries() {
    apt-cache policy | awk '
      /^ *[0-9]+ (http|https|file):/ && $5 == "Packages" {
        split($3, sc, "/"); uri = $2; suite = sc[1]; comp = sc[2]; getline rel;
        if (rel ~ /o=Debian/) print uri, suite, comp }' | sort -u
  }
  entries="$(debian_entries)"
  if [ -z "$entries" ]; then
    # The host's package lists are missing (a freshly cleaned machine): fetch them once.
    apt-get update -qq </dev/null || true
    entries="$(debian_entries)"
  fi
  {
    while read -r uri suite comp; do
      [ -n "$uri" ] || continue
      echo "deb [signed-by=$keyring] $uri $suite $comp"
      echo "deb-src [signed-by=$keyring] $uri $suite $comp"
      # The next release's sources, from the same mirrors.
      case "$suite" in
        bookworm) echo "deb-src [signed-by=$keyring] $uri trixie $comp"
                  echo "deb [arch=amd64 signed-by=$keyring] $uri trixie $comp" ;;
        bookworm-updates) echo "deb-src [signed-by=$keyring] $uri trixie-updates $comp" ;;
        bookworm-security) echo "deb-src [signed-by=$keyring] $uri trixie-security $comp" ;;
      esac
    done <<<"$entries"
  } >"$root/sources.list"
  if ! grep -q ' trixie ' "$root/sources.list"; then
    echo "apt.sh: no Debian bookworm entry found in the host's apt sources" >&2
    exit 1
  fi
  apt-get "${opts[@]}" update -qq
  echo "$entries_recipe" >"$root/state/lists.done"
fi
exec "$tool" "${opts[@]}" "$@"
