#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds the Windows DLLs with mingw-w64: x86_64 into build-win64/,
# then i686 (the shipped build) into build-win32/. OpenSSL's libcrypto for
# each target comes from scripts/build-openssl-mingw.sh (built once, cached).
#
#   build-windows.sh [x86_64|i686 ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(x86_64 i686)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

for target in "${targets[@]}"; do
  case "$target" in
    x86_64) dir="$root/build-win64" ;;
    i686) dir="$root/build-win32" ;;
    *) echo "unknown target $target (x86_64 or i686)" >&2; exit 2 ;;
  esac
  "$root/scripts/build-openssl-mingw.sh" "$target"
  start=$(date +%s)
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$target.cmake" "${launcher[@]}" >/dev/null
  nice ninja -C "$dir"
  echo "Windows $target: built in $(($(date +%s) - start)) s into $dir"
done
