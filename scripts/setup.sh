#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages the build, the tests and the demo need.
# Safe to run again: packages already there are left as they are.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config git ccache
  libpcsclite-dev pcscd vsmartcard-vpcd
  libssl-dev openssl
  libgtest-dev googletest libbenchmark-dev
  binutils util-linux
  mono-mcs mono-runtime libmono-i18n-cjk4.0-cil
  libwxgtk3.2-dev fonts-wqy-zenhei xvfb xdotool x11-utils imagemagick  # test console and its dialog tests
  # veska command-line tool: argument parsing; its tests read JSON with python3
  libcli11-dev python3
  clang libclang-rt-14-dev  # fuzz targets: libFuzzer and the sanitizer runtimes (scripts/fuzz.sh)
  valgrind  # scripts/valgrind.sh: the suite under memcheck
  dpkg-dev file  # the .deb (cpack -G DEB runs dpkg-shlibdeps and file) and its test
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64 dpkg-dev  # Windows cross-build (scripts/build-windows.sh)
  wine wine64 zip  # Windows test programs and console dialog under Wine, the zip packages (scripts/test-windows.sh)
  wixl msitools osslsigncode  # Windows installers, their tables, code signing
  lintian fakeroot  # Debian packages: checked with lintian, built without root
  libp11-kit-dev p11-kit opensc gnutls-bin libengine-pkcs11-openssl libnss3-tools  # PKCS#11 module and the standard clients that test it
  scdoc  # man pages
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The package starts a system pcscd; the test bench runs its own beside it.
mkdir -p /run/pcscd
