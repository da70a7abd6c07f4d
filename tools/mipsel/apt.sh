#!/usr/bin/env bash
# Runs apt-get/apt-cache against a private apt state under $MIPSEL_DIR/apt that knows the
# mipsel architecture and the source packages, so the host's apt configuration stays untouched
# (adding mipsel there would make the multiarch versions skew against the host's updates).
# Usage: apt.sh apt-get|apt-cache ARGS...   (MIPSEL_DIR must be set)
set -euo pipefail
: "${MIPSEL_DIR:?}"
root="$MIPSEL_DIR/apt"
tool="$1"; shift

opts=(-o "Dir::State=$root/state" -o "Dir::State::status=$root/state/status"
      -o "Dir::Cache=$root/cache" -o "Dir::Etc::SourceList=$root/sources.list"
      -o "Dir::Etc::SourceParts=$root/empty" -o "Dir::Etc::Preferences=$root/empty/none"
      -o "Dir::Etc::PreferencesParts=$root/empty"
      -o "APT::Architecture=mipsel" -o "APT::Architectures::=mipsel"
      -o "APT::Get::AllowUnauthenticated=false" -o "Acquire::Languages=none" -o "APT::Sandbox::User=root")

if [ ! -s "$root/state/lists.done" ]; then
  mkdir -p "$root/state/lists/partial" "$root/cache/archives/partial" "$root/empty"
  : > "$root/state/status"
  # Same mirrors and suites as the host's Debian entries, as binary and source entries.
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
  while read -r uri suite comp; do
    [ -n "$uri" ] || continue
    echo "deb $uri $suite $comp"
    echo "deb-src $uri $suite $comp"
  done <<<"$entries" >"$root/sources.list"
  if [ ! -s "$root/sources.list" ]; then
    echo "apt.sh: no Debian entry found in the host's apt sources" >&2
    exit 1
  fi
  apt-get "${opts[@]}" update -qq
  date > "$root/state/lists.done"
fi
exec "$tool" "${opts[@]}" "$@"
