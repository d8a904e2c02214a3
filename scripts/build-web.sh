#!/usr/bin/env bash
# Builds the musicdisk for web browsers with Debian's Emscripten and packs it:
#   bash scripts/build-web.sh [build folder]      (default: build-web)
# Installs the Debian packages it needs, fetches libopenmpt's source from
# Debian's own source package of the installed version (once, kept in the
# build folder), builds the asset embedder for this machine, then the page
# with libopenmpt's library sources in the same build (Emscripten's system
# libraries come built with Debian's package), checks the core's vector
# paths of that build under Node.js, and writes dist/lumivorten-web/ (index.html, page.js, lumivorten.js,
# lumivorten.wasm, music/) and dist/lumivorten-web.zip.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-web}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
jobs="$(nproc)"

# --- Debian packages -----------------------------------------------------------
bash "$root/scripts/install-packages.sh"
bash "$root/scripts/install-packages.sh" web

# --- Emscripten ------------------------------------------------------------------
# Debian's package brings its system libraries built, in a cache that stays
# read-only: nothing of Emscripten's own is built here. The JavaScript
# optimizer finds its modules among Debian's Node.js modules.
unset EM_CACHE EM_FROZEN_CACHE
export NODE_PATH=/usr/share/nodejs

# --- libopenmpt's source, from Debian's source package ---------------------------
src="$build/libopenmpt-$(dpkg-query -W -f='${Version}' libopenmpt-dev)"
bash "$root/scripts/fetch-libopenmpt-source.sh" "$src"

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
# The shadow decoder's vector paths, which only this build has, against
# their definition.
node "$web/lumi_decoder_check.js"

# --- dist/lumivorten-web and its zip ---------------------------------------------
out="$root/dist/lumivorten-web"
rm -rf "$out" && mkdir -p "$out"
cp "$root/platform/web/index.html" "$root/platform/web/page.js" "$web/lumivorten.js" \
  "$web/lumivorten.wasm" "$out/"
cp -r "$root/music" "$out/music"
rm -f "$root/dist/lumivorten-web.zip"
(cd "$root/dist" && zip -qr -X "lumivorten-web.zip" lumivorten-web)
echo "Wrote $out and $root/dist/lumivorten-web.zip"
