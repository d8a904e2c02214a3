#!/usr/bin/env bash
# Puts the source tree of the installed libopenmpt, from Debian's own source
# package of the same version, in the given folder (kept when it is there):
#   bash scripts/fetch-libopenmpt-source.sh <folder>
# Adds a deb-src entry for the suites the machine already uses when it has
# none. Used by the Windows and the web builds.
set -euo pipefail
dest="$1"
[[ -f "$dest/libopenmpt/libopenmpt.hpp" ]] && exit 0
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  src_list=/etc/apt/sources.list.d/lumivorten-src.sources
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee "$src_list" >/dev/null
  else
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$codename" "$codename" | $sudo tee "$src_list" >/dev/null
  fi
fi
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
version="$(dpkg-query -W -f='${Version}' libopenmpt-dev)"
mkdir -p "$(dirname "$dest")"
download="$dest.download"
rm -rf "$download" "$dest" && mkdir -p "$download"
# apt checks the downloaded files against the signed archive index, so
# dpkg-source need not check them again.
(cd "$download" && apt-get source -qq --download-only "libopenmpt=$version" &&
   dpkg-source -x --no-check ./*.dsc tree >/dev/null)
mv "$download/tree" "$dest"
rm -rf "$download"
