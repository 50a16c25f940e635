#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the whole test suite twice: in a normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build; then the fuzz targets
# over their seeds and the Windows build's checks and tests under Wine.
# Exits non-zero on any failure; ends with a table of the time of each stage.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
started=$SECONDS

# Every stage (here and in test-windows.sh) adds its name and seconds here.
VESKA_STAGE_TIMES="$(mktemp)"
export VESKA_STAGE_TIMES
openssl_log="$(mktemp)"
trap 'rm -f "$VESKA_STAGE_TIMES" "$openssl_log"' EXIT
record_stage() { printf '%s\t%s\n' "$1" "$2" >>"$VESKA_STAGE_TIMES"; }

stage_start=$SECONDS
"$root/scripts/setup.sh"
record_stage "setup" $((SECONDS - stage_start))
stage_start=$SECONDS

# OpenSSL for the two Windows targets is built once and cached; on a fresh
# machine that takes minutes of mostly one core, so it runs in the
# background at the lowest priority while the Linux suites build and run.
(
  nice -n 19 "$root/scripts/build-openssl-mingw.sh" x86_64 &&
    nice -n 19 "$root/scripts/build-openssl-mingw.sh" i686 &&
    record_stage "windows: OpenSSL for both targets (in the background)" $((SECONDS - stage_start))
) >"$openssl_log" 2>&1 &
openssl_job=$!

jobs="$(nproc)"
status=0

run_suite() {
  local dir="$1" name start=$SECONDS; shift
  name="$(basename "$dir")"
  echo "==> building $dir"
  "$root/scripts/build.sh" "$dir" "$@"
  record_stage "$name: build" $((SECONDS - start))
  start=$SECONDS
  echo "==> testing $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 || status=1
  record_stage "$name: tests" $((SECONDS - start))
}

# The normal tree is configured for /usr, as the Debian packages are: its
# test packaging.debian_packages (label "packages") builds and installs them.
run_suite "$root/build" -DCMAKE_INSTALL_PREFIX=/usr
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/build-asan" -DVESKA_SANITIZE=ON -DVESKA_BUILD_BENCH=OFF

# Every fuzz target over its seeds and regression inputs, then 10 s of
# fuzzing each (clang build in build-fuzz; the script prints the time taken).
echo "==> fuzz targets"
stage_start=$SECONDS
"$root/scripts/fuzz.sh" --regression 10 || status=1
record_stage "fuzz targets (build and runs)" $((SECONDS - stage_start))

# The Windows build: cross-built with mingw-w64, export tables checked, its
# test programs and the native test console run under Wine, zip packages
# (the script prints the time of each stage).
echo "==> windows"
stage_start=$SECONDS
if wait "$openssl_job"; then
  record_stage "windows: waiting for OpenSSL" $((SECONDS - stage_start))
  "$root/scripts/test-windows.sh" || status=1
else
  echo "FAILED: OpenSSL for Windows; its output:" >&2
  tail -n 40 "$openssl_log" >&2
  status=1
fi

echo
echo "==> stage times"
{
  cat "$VESKA_STAGE_TIMES"
  printf 'all\t%s\n' $((SECONDS - started))
} | awk -F'\t' '{ printf "  %-52s %5d s\n", $1, $2 }'

if [ "$status" -ne 0 ]; then
  echo "TESTS FAILED" >&2
else
  echo "ALL TESTS PASSED"
fi
exit "$status"
