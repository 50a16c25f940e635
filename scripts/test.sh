#!/usr/bin/env bash
# Runs the whole test suite twice: in a normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build; then the fuzz targets
# over their seeds and the Windows build's checks and tests under Wine.
# Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

jobs="$(nproc)"
status=0

run_suite() {
  local dir="$1" start=$SECONDS; shift
  echo "==> building $dir"
  "$root/scripts/build.sh" "$dir" "$@"
  echo "==> testing $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 || status=1
  echo "    ($(basename "$dir"): $((SECONDS - start)) s)"
}

run_suite "$root/build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/build-asan" -DVESKA_SANITIZE=ON -DVESKA_BUILD_BENCH=OFF

# Every fuzz target over its seeds and regression inputs, then 10 s of
# fuzzing each (clang build in build-fuzz; the script prints the time taken).
echo "==> fuzz targets"
"$root/scripts/fuzz.sh" --regression 10 || status=1

# The Windows build: cross-built with mingw-w64, export tables checked, its
# test programs and the native test console run under Wine, zip packages
# (the script prints the time of each stage).
echo "==> windows"
"$root/scripts/test-windows.sh" || status=1

if [ "$status" -ne 0 ]; then
  echo "TESTS FAILED" >&2
else
  echo "ALL TESTS PASSED"
fi
exit "$status"
