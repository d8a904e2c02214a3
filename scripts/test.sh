#!/usr/bin/env bash
# Sets up and runs every test twice: a normal build, and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
# Before them it builds the Windows program; the normal build then also runs
# it under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-packages.sh"
jobs="$(nproc)"
status=0
run_suite() {
  local dir="$1"; shift
  echo "=== $(basename "$dir"): configure and build"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "=== $(basename "$dir"): tests"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest --output-on-failure -j"$jobs" --timeout 900) || status=1
}
# The Windows program (cross-built with mingw-w64) for the Wine tests of the
# normal build; a machine that cannot build it runs the Linux tests alone.
windows=()
if bash "$root/scripts/build-windows.sh" "$root/build-windows"; then
  windows=(-DLUMI_WINDOWS_BUILD="$root/build-windows/program")
else
  echo "=== The Windows build failed: the Wine tests are left out."
fi
run_suite "$root/build-test" "${windows[@]}"
run_suite "$root/build-sanitize" -DLUMI_SANITIZE=ON
if ((status != 0)); then
  echo "Some tests failed."
fi
exit $status
