#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds OpenSSL's static libcrypto for Windows from Debian's own openssl
# source package, once, into a cache folder outside the repository:
#
#   build-openssl-mingw.sh i686|x86_64
#
# The result is ${VESKA_OPENSSL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veska}/openssl-<target>
# (include/ and lib/libcrypto.a); a cache that is already there is used as it
# is. The source package is fetched with apt-get source through a private apt
# configuration whose deb-src entry is made from the machine's own package
# source, so the system's apt settings stay untouched.
set -euo pipefail

target="${1:-}"
case "$target" in
  i686) configure_target=mingw; extra_options=(no-asm) ;;  # its assembler output needs GOTPC relocations the mingw linker lacks
  x86_64) configure_target=mingw64; extra_options=() ;;
  *) echo "usage: $0 i686|x86_64" >&2; exit 2 ;;
esac

cache="${VESKA_OPENSSL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veska}"
prefix="$cache/openssl-$target"
if [ -f "$prefix/lib/libcrypto.a" ] && [ -f "$prefix/include/openssl/opensslv.h" ]; then
  echo "OpenSSL for $target: cached in $prefix"
  exit 0
fi

start=$(date +%s)
source_cache="$cache/openssl-source"
mkdir -p "$source_cache"

# The deb-src entries: the same archives, suites and keys as the machine's
# deb entries (deb822 .sources files or one-line sources.list entries).
write_source_entries() {
  local out="$1/debian-src.sources"
  : >"$out"
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$file" >>"$out"
    echo >>"$out"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' \
      >"$1/debian-src.list" || true
  fi
}

# Downloads the newest openssl source package whose files the archive still
# serves into the current folder.
fetch_source_package() {
  local apt_dir="$source_cache/apt"
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
  write_source_entries "$apt_dir/sources"
  local apt_options=(-o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts="$apt_dir/sources"
    -o Dir::State::Lists="$apt_dir/lists")
  apt-get "${apt_options[@]}" update -qq
  local version
  for version in $(apt-cache "${apt_options[@]}" showsrc openssl |
                   sed -n 's/^Version: //p' | sort -rV | uniq); do
    rm -rf download && mkdir download
    if (cd download &&
        apt-get "${apt_options[@]}" source --download-only "openssl=$version" >/dev/null 2>&1); then
      mv download/* . && rmdir download
      return 0
    fi
    echo "openssl $version: not served, trying an older version" >&2
  done
  rm -rf download
  echo "no openssl source package could be downloaded" >&2
  return 1
}

cd "$source_cache"
dsc=$(ls -1 openssl_*.dsc 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$dsc" ]; then
  fetch_source_package
  dsc=$(ls -1 openssl_*.dsc | sort -V | tail -n 1)
fi
echo "OpenSSL for $target: building from $dsc"

work="$cache/openssl-build-$target"
rm -rf "$work"
mkdir -p "$work"
dpkg-source --no-check -x "$source_cache/$dsc" "$work/src" >/dev/null
cd "$work/src"
./Configure "$configure_target" no-shared no-tests no-module no-legacy "${extra_options[@]}" \
  --cross-compile-prefix="$target-w64-mingw32-" --prefix="$prefix" --libdir=lib >/dev/null
nice make -j"${JOBS:-1}" build_libs >"$work/build.log" 2>&1
nice make install_dev >>"$work/build.log" 2>&1
cd "$cache"
rm -rf "$work"
echo "OpenSSL for $target: built in $(($(date +%s) - start)) s into $prefix"
