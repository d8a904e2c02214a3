#!/usr/bin/env bash
# Installs the Debian packages that are missing, as root or through sudo:
# those of scripts/debian-packages.txt (everything the tests need), or, with
# an argument, those of scripts/debian-packages-<argument>.txt ("program":
# building and running; "windows", "web": those builds). npm counts as there
# when an npm command is. Waits for another package manager that holds the
# lock instead of failing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="$here/debian-packages.txt"
if [[ -n "${1:-}" ]]; then
  list="$here/debian-packages-$1.txt"
fi
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  [[ "$pkg" == npm ]] && command -v npm >/dev/null && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done < "$list"
if ((${#missing[@]} == 0)); then
  exit 0
fi
echo "Installing Debian packages: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Up to ten minutes for an update or upgrade that runs meanwhile.
wait_lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${wait_lock[@]}" update -qq
$sudo apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
