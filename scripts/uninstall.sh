#!/usr/bin/env bash
# Removes what `cmake --install` put under a prefix (/usr/local unless one is
# given): the program, its music, the menu entry, icons, metainfo, manual page
# and documents, and the folders that are left empty. Any file that belongs
# to an installed Debian package (the lumivorten .deb installs under /usr) is
# left where it is. Names with spaces are fine.
#
#   sudo bash scripts/uninstall.sh [prefix]
set -euo pipefail
prefix="${1:-/usr/local}"
prefix="${prefix%/}"
app=net.lumivorten.musicdisk
files=(
  bin/lumivorten
  "share/applications/$app.desktop"
  "share/metainfo/$app.metainfo.xml"
  share/man/man1/lumivorten.1.gz
  share/doc/lumivorten/copyright
  share/doc/lumivorten/changelog.gz
)
for size in 16 32 48 64 128 256; do
  files+=("share/icons/hicolor/${size}x${size}/apps/lumivorten.png")
done
shopt -s nullglob
for piece in "$prefix"/share/lumivorten/music/*.mod; do
  files+=("${piece#"$prefix"/}")
done
packaged() {
  command -v dpkg-query >/dev/null 2>&1 && dpkg-query -S "$1" >/dev/null 2>&1
}
for file in "${files[@]}"; do
  path="$prefix/$file"
  [[ -e "$path" || -L "$path" ]] || continue
  if packaged "$path"; then
    echo "kept $path: it belongs to a Debian package"
    continue
  fi
  rm -f -- "$path"
  echo "removed $path"
done
for folder in share/lumivorten/music share/lumivorten share/doc/lumivorten; do
  rmdir -- "$prefix/$folder" 2>/dev/null || true
done
