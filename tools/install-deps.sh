#!/usr/bin/env bash
# Installs the Debian packages the build and tests need; does nothing when all are present.
set -euo pipefail
# nlohmann-json3-dev serves only bench/decode_rss, a host benchmark that measures our reply
# decoder against it; the program and the release sysroot do not use it.
# nginx-light is a peer of the interop tests (tests/interop), which start it with their own
# configuration; its system service is never started (see policy-rc.d below).
pkgs=(g++ cmake make pkg-config libcurl4-openssl-dev libssl-dev zlib1g-dev nlohmann-json3-dev
      libgtest-dev libgmock-dev libbenchmark-dev strace util-linux openssl curl nginx-light "$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: run 'sudo apt-get install ${missing[*]}' first." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# A package's system service (nginx's) must not start on this machine: a policy-rc.d that refuses
# every start, for the time of the installation only, unless the machine has one of its own.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' >"$policy"
  chmod 755 "$policy"
  trap 'rm -f "$policy"' EXIT
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
