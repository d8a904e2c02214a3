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

# --- Debian packages -----------------------------------------------------------
bash "$root/scripts/install-packages.sh"
bash "$root/scripts/install-packages.sh" windows

# --- libopenmpt for Windows, from Debian's source package -----------------------
openmpt_prefix="$build/libopenmpt-win"
if [[ ! -f "$openmpt_prefix/lib/libopenmpt.a" ]]; then
  src="$build/libopenmpt-src"
  bash "$root/scripts/fetch-libopenmpt-source.sh" "$src/tree"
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
