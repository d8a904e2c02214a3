#!/usr/bin/env bash
# Builds the Windows program with Debian's mingw-w64 and packs it:
#   bash scripts/build-windows.sh [build folder]      (default: build-windows)
# Installs the Debian packages it needs, builds libopenmpt from Debian's own
# source package (static, no optional codecs; once, kept in the build folder),
# builds the asset embedder for this machine, cross-builds lumivorten.exe, and
# writes dist/lumivorten-windows.zip (lumivorten.exe, music/, README.txt).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-windows}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
jobs="$(nproc)"
host=x86_64-w64-mingw32

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# --- Debian packages -----------------------------------------------------------
bash "$root/scripts/install-packages.sh"
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$root/scripts/debian-packages-windows.txt"
updated=0
if ((${#missing[@]} > 0)); then
  echo "Installing Debian packages: ${missing[*]}"
  $sudo apt-get update -qq
  updated=1
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# --- libopenmpt for Windows, from Debian's source package -----------------------
openmpt_prefix="$build/libopenmpt-win"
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
  # Without debug information: it is built once and only linked.
  (cd "$src/tree" &&
     ./configure --quiet --host="$host" --prefix="$openmpt_prefix" \
       CC="$host-gcc-posix" CXX="$host-g++-posix" CFLAGS="-O2" CXXFLAGS="-O2" \
       --disable-shared --enable-static \
       --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
       --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
       --without-flac --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc &&
     nice -n 10 make -j"$jobs" >/dev/null && make install >/dev/null)
  rm -rf "$src"
fi

# --- the asset embedder, built for this machine ----------------------------------
hostbuild="$build/host-tools"
cmake -S "$root" -B "$hostbuild" -DCMAKE_BUILD_TYPE=Release >/dev/null
nice -n 10 cmake --build "$hostbuild" -j"$jobs" --target embed_assets

# --- the program ---------------------------------------------------------------
win="$build/program"
cmake -S "$root" -B "$win" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DLUMI_HOST_EMBED_ASSETS="$hostbuild/tools/embed/embed_assets" \
  -DLUMI_OPENMPT_PREFIX="$openmpt_prefix" >/dev/null
nice -n 10 cmake --build "$win" -j"$jobs"

# Only Windows' own libraries may remain as imports.
exe="$win/lumivorten.exe"
allowed='^(KERNEL32|USER32|GDI32|WINMM|SHELL32|ADVAPI32|OLE32|RPCRT4|msvcrt|api-ms-win-crt-.*)\.dll$'
bad="$("$host-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | grep -Eiv "$allowed" || true)"
if [[ -n "$bad" ]]; then
  echo "lumivorten.exe needs DLLs beyond Windows' own: $bad" >&2
  exit 1
fi

# --- the zip -------------------------------------------------------------------
stage="$build/stage/lumivorten"
rm -rf "$build/stage" && mkdir -p "$stage"
"$host-strip" -o "$stage/lumivorten.exe" "$exe"
cp -r "$root/music" "$stage/music"
# Windows line endings, so that every editor shows the lines.
sed 's/$/\r/' "$root/scripts/windows-readme.txt" > "$stage/README.txt"
mkdir -p "$root/dist"
rm -f "$root/dist/lumivorten-windows.zip"
(cd "$stage" && zip -qr -X "$root/dist/lumivorten-windows.zip" lumivorten.exe music README.txt)
echo "Wrote $root/dist/lumivorten-windows.zip"
