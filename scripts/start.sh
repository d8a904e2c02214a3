#!/usr/bin/env bash
# Sets up, builds and starts the musicdisk (from the folder that holds music/).
# Installs only what building and running need; the tests are not built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-packages.sh" program
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DLUMI_TOOLS=OFF >/dev/null
cmake --build "$root/build" --target lumivorten -j"$(nproc)"
cd "$root"
exec "$root/build/lumivorten" "$@"
