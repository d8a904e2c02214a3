#!/usr/bin/env bash
# Builds the musicdisk for web browsers with Debian's Emscripten and packs it:
#   bash scripts/build-web.sh [build folder]      (default: build-web)
# Installs the Debian packages it needs, fetches libopenmpt's source from
# Debian's own source package of the installed version (once, kept in the
# build folder), builds the asset embedder for this machine, then the page
# with libopenmpt's library sources in the same build (Emscripten's system
# libraries come built with Debian's package), and writes dist/lumivorten-web/ (index.html, page.js, lumivorten.js,
# lumivorten.wasm, music/) and dist/lumivorten-web.zip.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-web}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
jobs="$(nproc)"

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# --- Debian packages -----------------------------------------------------------
bash "$root/scripts/install-packages.sh"
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  [[ "$pkg" == npm ]] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$root/scripts/debian-packages-web.txt"
updated=0
if ((${#missing[@]} > 0)); then
  echo "Installing Debian packages: ${missing[*]}"
  $sudo apt-get update -qq
  updated=1
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# --- Emscripten ------------------------------------------------------------------
# Debian's package brings its system libraries built, in a cache that stays
# read-only: nothing of Emscripten's own is built here. The JavaScript
# optimizer finds its modules among Debian's Node.js modules.
unset EM_CACHE EM_FROZEN_CACHE
export NODE_PATH=/usr/share/nodejs

# --- libopenmpt's source, from Debian's source package ---------------------------
version="$(dpkg-query -W -f='${Version}' libopenmpt-dev)"
src="$build/libopenmpt-$version"
if [[ ! -f "$src/libopenmpt/libopenmpt.hpp" ]]; then
  # A deb-src entry for the suites the machine already uses.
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
    updated=0
  fi
  ((updated)) || $sudo apt-get update -qq
  download="$build/libopenmpt-download"
  rm -rf "$download" "$src" && mkdir -p "$download"
  # apt checks the downloaded files against the signed archive index, so
  # dpkg-source need not check them again.
  (cd "$download" && apt-get source -qq --download-only "libopenmpt=$version" &&
     dpkg-source -x --no-check ./*.dsc tree >/dev/null)
  mv "$download/tree" "$src"
  rm -rf "$download"
fi

# --- the asset embedder, built for this machine ----------------------------------
hostbuild="$build/host-tools"
cmake -S "$root" -B "$hostbuild" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DLUMI_TOOLS=OFF >/dev/null
nice -n 10 cmake --build "$hostbuild" -j"$jobs" --target embed_assets

# --- the page --------------------------------------------------------------------
web="$build/program"
emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DLUMI_HOST_EMBED_ASSETS="$hostbuild/tools/embed/embed_assets" \
  -DLUMI_OPENMPT_SOURCE="$src" >/dev/null
nice -n 10 cmake --build "$web" -j"$jobs"

# --- dist/lumivorten-web and its zip ---------------------------------------------
out="$root/dist/lumivorten-web"
rm -rf "$out" && mkdir -p "$out"
cp "$root/platform/web/index.html" "$root/platform/web/page.js" "$web/lumivorten.js" \
  "$web/lumivorten.wasm" "$out/"
cp -r "$root/music" "$out/music"
rm -f "$root/dist/lumivorten-web.zip"
(cd "$root/dist" && zip -qr -X "lumivorten-web.zip" lumivorten-web)
echo "Wrote $out and $root/dist/lumivorten-web.zip"
