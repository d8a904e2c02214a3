#!/usr/bin/env bash
# Sets up and runs every test twice: a normal build, and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
# Before them it builds the Windows program and the web page; the normal build
# then also runs the one under Wine and the other in Chromium.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-packages.sh"
jobs="$(nproc)"
status=0
run_suite() {
  local dir="$1"; shift
  echo "=== $(basename "$dir"): configure and build"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMI_WERROR=ON \
    -DBUILD_TESTING=ON -DLUMI_TOOLS=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "=== $(basename "$dir"): tests"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
     LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest --output-on-failure -j"$jobs" --timeout 900) || status=1
}
# A user's Release build of the program builds, without the tests,
# benchmarks and content tools (and so without GoogleTest, Google Benchmark
# and libebur128).
echo "=== build-release: configure and build the program"
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DLUMI_WERROR=ON \
  -DBUILD_TESTING=OFF -DLUMI_TOOLS=OFF >/dev/null
cmake --build "$root/build-release" -j"$jobs" --target lumivorten || status=1
# The Windows program (cross-built with mingw-w64) for the Wine tests of the
# normal build. A failed Windows build fails the run, and the Linux tests
# still run; LUMI_SKIP_WINDOWS=1 leaves it out on a machine that cannot have
# the cross compiler or Wine.
windows=()
if [[ "${LUMI_SKIP_WINDOWS:-0}" == 1 ]]; then
  echo "=== LUMI_SKIP_WINDOWS=1: the Windows build and the Wine tests are left out."
elif bash "$root/scripts/build-windows.sh" "$root/build-windows"; then
  windows=(-DLUMI_WINDOWS_BUILD="$root/build-windows/program")
else
  echo "=== The Windows build failed: the Wine tests are left out."
  status=1
fi
# The web page (Emscripten) for the browser tests of the normal build, with
# the browser driver of tests/web/package-lock.json. LUMI_SKIP_WEB=1 leaves
# them out.
web=()
install_web_driver() {
  local driver="$root/build-web/driver"
  mkdir -p "$driver"
  cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$driver/"
  (cd "$driver" && npm ci --no-audit --no-fund --silent </dev/null)
}
if [[ "${LUMI_SKIP_WEB:-0}" == 1 ]]; then
  echo "=== LUMI_SKIP_WEB=1: the web build and the browser tests are left out."
elif bash "$root/scripts/build-web.sh" "$root/build-web" && install_web_driver; then
  web=(-DLUMI_WEB_PAGE="$root/dist/lumivorten-web"
       -DLUMI_WEB_NODE_MODULES="$root/build-web/driver/node_modules")
else
  echo "=== The web build failed: the browser tests are left out."
  status=1
fi
run_suite "$root/build-test" "${windows[@]}" "${web[@]}"
run_suite "$root/build-sanitize" -DLUMI_SANITIZE=ON
if ((status != 0)); then
  echo "Some tests failed."
fi
exit $status
