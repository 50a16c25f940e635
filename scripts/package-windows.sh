#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the Windows packages from the cross-builds:
#   dist/veska-<version>-win32.zip and .msi from build-win32/ (the shipped
#   32-bit build)
#   dist/veska-<version>-win64.zip and .msi from build-win64/
# with the version the build was configured with. Each zip holds the DLLs,
# the test console, veska.exe, the headers, the .def files, the import
# libraries, the samples for callers, sample settings, INSTALL.txt, LICENSE
# and THIRD-PARTY-NOTICES.txt (text files with CRLF); the installer is made
# from the same tree (scripts/make-msi.py, packaging/windows/msi-files.txt).
# Every DLL, program and installer is signed (scripts/sign-windows.sh): with
# the certificate VESKA_SIGN_* name, else with a test certificate made for
# the run (dist/veska-test-signing.crt).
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
  mkdir -p "$top"/{bin,system,simulated-drivers,include,def,lib,settings,samples}

  cp "$build"/bin/{vkVeskaApp,TKV,TKVC,MirexSecure}.dll "$top/bin/"
  # What a build may not make (the console without its resource compiler,
  # the PKCS#11 module before it is part of the Windows build).
  local optional
  for optional in TestTKVWin.exe veska.exe veska-pkcs11.dll; do
    [ ! -f "$build/bin/$optional" ] || cp "$build/bin/$optional" "$top/bin/"
  done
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

  copy_text "$top/samples" "$root/netadapter/Tkvc.cs" "$root/samples/tkv_sign.c"
  copy_text "$top/settings" "$root"/packaging/windows/{tkvconfig,vkveska}.ini
  sed -e "s/@TARGET@/$flavour, $target/" -e "s/@MACHINE@/$machine/" -e "s/@FLAVOUR@/$flavour/" \
    "$root/packaging/windows/INSTALL.txt" >"$stage/INSTALL.txt"
  copy_text "$top" "$stage/INSTALL.txt" "$root/LICENSE" "$root/packaging/THIRD-PARTY-NOTICES.txt"

  "$root/scripts/sign-windows.sh" "$top"/bin/* "$top"/system/*.dll "$top"/simulated-drivers/*.dll

  mkdir -p "$root/dist"
  rm -f "$root/$zip"
  (cd "$stage" && zip -qrX "$root/$zip" "veska-$flavour")
  echo "$zip: $(unzip -Z1 "$root/$zip" | grep -vc '/$') files, $(du -k "$root/$zip" | cut -f1) KiB"

  local msi="dist/veska-$version-$flavour.msi"
  rm -f "$root/$msi"
  "$root/scripts/make-msi.py" "$top" "$flavour" "$version" "$root/$msi"
  "$root/scripts/sign-windows.sh" "$root/$msi"
  rm -rf "$stage"
  echo "$msi: $(du -k "$root/$msi" | cut -f1) KiB"
}

# One signing certificate for the run, its key gone when the run ends.
if [ -z "${VESKA_SIGN_CERT:-}${VESKA_SIGN_PKCS12:-}" ]; then
  signing="$(mktemp -d)"
  trap 'rm -rf "$signing"' EXIT
  "$root/scripts/sign-windows.sh" --make-test-certificate "$signing" "$root/dist/veska-test-signing.crt"
  export VESKA_SIGN_CERT="$signing/cert.pem" VESKA_SIGN_KEY="$signing/key.pem"
fi

for flavour in "${flavours[@]}"; do
  package "$flavour"
done
