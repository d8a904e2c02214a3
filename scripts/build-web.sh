#!/usr/bin/env bash
# Builds the musicdisk for web browsers with Debian's Emscripten and packs it:
#   bash scripts/build-web.sh [build folder]      (default: build-web)
# Installs the Debian packages it needs, builds Emscripten's system libraries
# (once, into the build folder's cache), libopenmpt from Debian's own source
# package (static, no optional codecs; once, kept in the build folder), the
# asset embedder for this machine, then the page, and writes
# dist/lumivorten-web/ (index.html, lumivorten.js, lumivorten.wasm, music/)
# and dist/lumivorten-web.zip.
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
# Debian's package keeps a read-only cache; this build keeps its own, where
# the first run builds the system libraries. The JavaScript optimizer finds
# its modules among Debian's Node.js modules.
export EM_CACHE="$build/emcache"
export EM_FROZEN_CACHE=""
export NODE_PATH=/usr/share/nodejs
mkdir -p "$EM_CACHE"

# --- libopenmpt for the web, from Debian's source package -------------------------
openmpt_prefix="$build/libopenmpt-web"
if [[ ! -f "$openmpt_prefix/lib/libopenmpt.a" ]]; then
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
  version="$(dpkg-query -W -f='${Version}' libopenmpt-dev)"
  src="$build/libopenmpt-src"
  rm -rf "$src" && mkdir -p "$src"
  # apt checks the downloaded files against the signed archive index, so
  # dpkg-source need not check them again.
  (cd "$src" && apt-get source -qq --download-only "libopenmpt=$version" &&
     dpkg-source -x --no-check ./*.dsc tree >/dev/null)
  # config.sub knows no Emscripten host: a 32-bit cross host stands in, which
  # also keeps configure from running the test programs it builds.
  (cd "$src/tree" &&
     emconfigure ./configure --quiet --build=x86_64-pc-linux-gnu --host=i686-pc-linux-gnu \
       --prefix="$openmpt_prefix" CFLAGS="-O2 -fwasm-exceptions" CXXFLAGS="-O2 -fwasm-exceptions" \
       --disable-shared --enable-static \
       --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
       --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
       --without-flac --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc &&
     nice -n 10 emmake make -j"$jobs" >/dev/null && emmake make install >/dev/null)
  rm -rf "$src"
fi

# --- the asset embedder, built for this machine ----------------------------------
hostbuild="$build/host-tools"
cmake -S "$root" -B "$hostbuild" -DCMAKE_BUILD_TYPE=Release >/dev/null
nice -n 10 cmake --build "$hostbuild" -j"$jobs" --target embed_assets

# --- the page --------------------------------------------------------------------
web="$build/program"
emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=Release \
  -DLUMI_HOST_EMBED_ASSETS="$hostbuild/tools/embed/embed_assets" \
  -DLUMI_OPENMPT_PREFIX="$openmpt_prefix" >/dev/null
nice -n 10 cmake --build "$web" -j"$jobs"

# --- dist/lumivorten-web and its zip ---------------------------------------------
out="$root/dist/lumivorten-web"
rm -rf "$out" && mkdir -p "$out"
cp "$root/platform/web/index.html" "$web/lumivorten.js" "$web/lumivorten.wasm" "$out/"
cp -r "$root/music" "$out/music"
rm -f "$root/dist/lumivorten-web.zip"
(cd "$root/dist" && zip -qr -X "lumivorten-web.zip" lumivorten-web)
echo "Wrote $out and $root/dist/lumivorten-web.zip"
