#!/usr/bin/env bash
# Installs the Debian packages listed in debian-packages.txt that are not installed yet.
# Idempotent and quick when everything is present; needs root (or sudo) only when something is missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/debian-packages.txt" | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# The Firebird server package would start the system's own instance (port 3050): the tests start a
# private one of their own and never use it. A policy-rc.d that refuses every start, honoured by the
# maintainer scripts (invoke-rc.d, deb-systemd-invoke), keeps it stopped; one already there is kept.
politica=/usr/sbin/policy-rc.d
if [ ! -e "$politica" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$politica" >/dev/null
  $sudo chmod 755 "$politica"
  trap '$sudo rm -f "$politica"' EXIT
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
