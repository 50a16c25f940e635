#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the Windows packages from the cross-builds:
#   dist/veska-<version>-win32.zip from build-win32/ (the shipped 32-bit build)
#   dist/veska-<version>-win64.zip from build-win64/
# with the version the build was configured with. Each holds the DLLs, the
# test console, the headers, the .def files, the import libraries, sample
# settings, INSTALL.txt, LICENSE and THIRD-PARTY-NOTICES.txt (text files with
# CRLF).
# Run scripts/build-windows.sh first.
#
#   package-windows.sh [win32|win64 ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavours=("$@")
[ ${#flavours[@]} -gt 0 ] || flavours=(win32 win64)

# Copies text files with Windows line ends.
copy_text() {
  local destination="$1"; shift
  local file
  for file in "$@"; do
    sed -e 's/\r$//' -e 's/$/\r/' "$file" >"$destination/$(basename "$file")"
  done
}

# The full version a build tree was configured with (cmake/Version.cmake).
build_version() {
  sed -n 's/^#define VESKA_VERSION_FULL "\(.*\)"$/\1/p' "$1/generated/veska_version.h"
}

package() {
  local flavour="$1" build="$root/build-$1" target machine
  case "$flavour" in
    win32) target=i686; machine=x86 ;;
    win64) target=x86_64; machine=x64 ;;
    *) echo "unknown package $flavour (win32 or win64)" >&2; return 2 ;;
  esac
  [ -f "$build/bin/vkVeskaApp.dll" ] || { echo "$build is not built" >&2; return 1; }
  local stage version zip
  version="$(build_version "$build")"
  [ -n "$version" ] || { echo "$build has no version header" >&2; return 1; }
  zip="dist/veska-$version-$flavour.zip"
  stage="$(mktemp -d)"
  local top="$stage/veska-$flavour"
  mkdir -p "$top"/{bin,system,simulated-drivers,include,def,lib,settings}

  cp "$build"/bin/{vkVeskaApp,TKV,TKVC,MirexSecure,veska-pkcs11}.dll "$top/bin/"
  [ ! -f "$build/bin/TestTKVWin.exe" ] || cp "$build/bin/TestTKVWin.exe" "$top/bin/"
  cp "$build"/lib/veska/cpucard_client{,1,pcsc,1pcsc}.dll "$top/system/"
  cp "$build"/lib/veska/{cpucard,usbcrw,VeskaReader}.dll "$top/simulated-drivers/"
  # Debug information stays in the build tree.
  "$target-w64-mingw32-strip" --strip-debug "$top"/bin/* "$top"/system/*.dll \
    "$top"/simulated-drivers/*.dll
  copy_text "$top/include" "$root"/include/{vkVeskaApp,TKV,TKVC,MirexSecure,cpucard_client}.h

  # The .def files as the linker of this target reads them (x86_64: the
  # copies without argument sizes) and the import libraries.
  local def
  for def in "$root"/cardlib/vkVeskaApp.def "$root"/provider/TKV.def \
    "$root"/netadapter/TKVC.def "$root"/securemodule/MirexSecure.def \
    "$build"/clientlib/generated/cpucard_client{,1}.def; do
    if [ "$target" = x86_64 ]; then
      sed -e 's/@[0-9]*//' "$def" >"$stage/$(basename "$def")"
      def="$stage/$(basename "$def")"
    fi
    copy_text "$top/def" "$def"
  done
  cp "$build"/cardlib/libvkVeskaApp.dll.a "$build"/provider/libTKV.dll.a \
    "$build"/netadapter/libTKVC.dll.a "$build"/securemodule/libMirexSecure.dll.a "$top/lib/"

  copy_text "$top/settings" "$root"/packaging/windows/{tkvconfig,vkveska}.ini
  sed -e "s/@TARGET@/$flavour, $target/" -e "s/@MACHINE@/$machine/" \
    "$root/packaging/windows/INSTALL.txt" >"$stage/INSTALL.txt"
  copy_text "$top" "$stage/INSTALL.txt" "$root/LICENSE" "$root/packaging/THIRD-PARTY-NOTICES.txt"

  mkdir -p "$root/dist"
  rm -f "$root/$zip"
  (cd "$stage" && zip -qrX "$root/$zip" "veska-$flavour")
  rm -rf "$stage"
  echo "$zip: $(unzip -Z1 "$root/$zip" | grep -vc '/$') files, $(du -k "$root/$zip" | cut -f1) KiB"
}

for flavour in "${flavours[@]}"; do
  package "$flavour"
done
