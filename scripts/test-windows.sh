#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows part of the tests, on this Linux machine:
#   1. OpenSSL's libcrypto for both targets (built once, cached);
#   2. the x86_64 build (with its test programs) and the i686 build;
#   3. the i686 export tables against the .def files, the .def argument
#      sizes against the C prototypes, every export's return instructions
#      against its convention (the check itself first tried on a tiny DLL
#      that returns wrongly), and every DLL's and program's version resource;
#   4. the x86_64 test programs under Wine, in a Wine prefix of their own,
#      judged by GoogleTest's XML results;
#   5. the native test console under Wine and Xvfb;
#   6. the packages: zips and installers, signed with a test certificate;
#      every signature checked (and a changed byte found); the 32-bit
#      installer's tables against the 64-bit one's; the 64-bit installer
#      installed, used, upgraded (the edited settings kept) and removed
#      under Wine.
# Prints how long each stage took. Needs the Linux build in build/ (its
# fixtures); scripts/test.sh runs this after the Linux suites.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0

stage_start=0
begin_stage() {
  echo "==> windows: $1"
  stage_start=$(date +%s)
}
end_stage() {
  local seconds=$(($(date +%s) - stage_start))
  echo "    ($1: $seconds s)"
  # scripts/test.sh collects the stage times in one table.
  [ -z "${VESKA_STAGE_TIMES:-}" ] || printf 'windows: %s\t%s\n' "$1" "$seconds" >>"$VESKA_STAGE_TIMES"
}
# Runs a command as one stage; a failure marks the run failed and goes on.
run_stage() {
  local name="$1"; shift
  begin_stage "$name"
  "$@" || { echo "FAILED: $name" >&2; status=1; }
  end_stage "$name"
}

if [ ! -d "$root/build/fixtures" ]; then
  echo "the Linux build with its fixtures is missing: run scripts/build.sh first" >&2
  exit 1
fi

export JOBS="${JOBS:-$(nproc)}"
run_stage "OpenSSL x86_64" "$root/scripts/build-openssl-mingw.sh" x86_64
run_stage "OpenSSL i686" "$root/scripts/build-openssl-mingw.sh" i686
run_stage "build x86_64" "$root/scripts/build-windows.sh" x86_64
run_stage "build i686" "$root/scripts/build-windows.sh" i686
run_stage "export tables" "$root/scripts/check-windows-exports.sh" "$root/build-win32"
run_stage "argument sizes" "$root/scripts/check-stdcall-sizes.sh" "$root/build-win32"
return_instructions() {
  "$root/tests/windows/returns/check-returns-test.sh" &&
    "$root/scripts/check-stdcall-returns.py" "$root/build-win32"
}
run_stage "return instructions" return_instructions
run_stage "version resources" "$root/scripts/check-version-resources.py" "$root/build-win32"

# The test programs under Wine: a prefix of their own, no desktop, no
# downloads (Mono and Gecko declined), quiet.
wine_tests() {
  local prefix results
  prefix="$(mktemp -d /tmp/veska-wine.XXXXXX)"
  results="$(mktemp -d /tmp/veska-wine-results.XXXXXX)"
  export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot --init >/dev/null 2>&1
  local bin="$root/build-win64/bin" program name pairs=()
  for program in "$bin"/win_*_tests.exe; do
    name="$(basename "$program" .exe)"
    # GoogleTest on Windows takes a path without a drive letter as relative
    # to the working directory: the results go to the program's folder.
    (cd "$bin" && timeout 600 wine "$program" --gtest_brief=1 \
      --gtest_output="xml:$name.xml" >"$results/$name.log" 2>&1) ||
      { echo "$name exited with status $?; its output:"; tail -n 40 "$results/$name.log"; }
    mv "$bin/$name.xml" "$results/" 2>/dev/null || true
    pairs+=("$name=$results/$name.xml")
  done
  wineserver -k >/dev/null 2>&1 || true
  local outcome=0
  python3 "$root/scripts/read-gtest-results.py" "${pairs[@]}" || outcome=1
  rm -rf "$prefix" "$results"
  return "$outcome"
}
run_stage "tests under Wine" wine_tests

if [ -x "$root/tests/windows/console-dialog.sh" ]; then
  run_stage "test console under Wine" "$root/tests/windows/console-dialog.sh" "$root/build-win64" \
    --card "$root/build/fixtures"
fi
run_stage "packages" "$root/scripts/package-windows.sh"

version="$(sed -n 's/^#define VESKA_VERSION_FULL "\(.*\)"$/\1/p' "$root/build-win64/generated/veska_version.h")"
package="$root/dist/veska-$version"
signer="$root/dist/veska-test-signing.crt"
# Every program, DLL and installer carries a signature chained to the test
# certificate; one byte changed in a signed DLL breaks its signature.
signatures() {
  local work files outcome=0
  work="$(mktemp -d)"
  unzip -q "$package-win32.zip" -d "$work/win32" && unzip -q "$package-win64.zip" -d "$work/win64" ||
    outcome=1
  mapfile -t files < <(find "$work" -name '*.dll' -o -name '*.exe')
  echo "    ${#files[@]} programs and DLLs in the zips, 2 installers"
  "$root/scripts/sign-windows.sh" --verify "$signer" "${files[@]}" "$package"-win{32,64}.msi ||
    outcome=1
  cp "$work/win32/veska-win32/bin/TKV.dll" "$work/changed.dll"
  local middle=$(($(stat -c %s "$work/changed.dll") / 2))
  printf '\x5a' | dd of="$work/changed.dll" bs=1 seek="$middle" conv=notrunc status=none
  if "$root/scripts/sign-windows.sh" --verify "$signer" "$work/changed.dll" 2>/dev/null; then
    echo "a DLL with a changed byte passed as signed" >&2
    outcome=1
  fi
  rm -rf "$work"
  return "$outcome"
}
run_stage "signatures" signatures
run_stage "installer tables" "$root/tests/windows/msi_tables.py" compare \
  "$package-win32.msi" "$package-win64.msi"
run_stage "installer under Wine" "$root/tests/windows/msi-install.sh" "$package-win64.msi" \
  --signer "$signer" --card "$root/build/fixtures" --drivers "$root/build-win64/lib/veska" \
  --upgrade "$package-win64.zip"

[ "$status" -eq 0 ] && echo "WINDOWS TESTS PASSED" || echo "WINDOWS TESTS FAILED" >&2
exit "$status"
