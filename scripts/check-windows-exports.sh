#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compares the export table of every i686 DLL with its .def file exactly:
# the same names (the decorations dropped, as --kill-at exports them), the
# same count, nothing more. The link already failed if a decorated name in a
# .def (its argument bytes) did not match the compiled function.
#
#   check-windows-exports.sh [build-win32]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-win32}"
objdump=i686-w64-mingw32-objdump

# DLL (relative to the build) and the .def its exports come from.
checks=(
  "bin/vkVeskaApp.dll|$root/cardlib/vkVeskaApp.def"
  "bin/TKV.dll|$root/provider/TKV.def"
  "bin/TKVC.dll|$root/netadapter/TKVC.def"
  "bin/MirexSecure.dll|$root/securemodule/MirexSecure.def"
  "bin/veska-pkcs11.dll|$root/pkcs11/veska-pkcs11.def"
  "lib/veska/cpucard_client.dll|$build/clientlib/generated/cpucard_client.def"
  "lib/veska/cpucard_clientpcsc.dll|$build/clientlib/generated/cpucard_client.def"
  "lib/veska/cpucard_client1.dll|$build/clientlib/generated/cpucard_client1.def"
  "lib/veska/cpucard_client1pcsc.dll|$build/clientlib/generated/cpucard_client1.def"
  "lib/veska/cpucard.dll|$build/simdriver/simdriver-normal.def"
  "lib/veska/usbcrw.dll|$build/simdriver/simdriver-normal.def"
  "lib/veska/VeskaReader.dll|$build/simdriver/simdriver-normal.def"
)

# The names a .def file exports, sorted: comments and the EXPORTS line
# dropped, "name@bytes" as "name".
def_names() {
  sed -e 's/;.*//' "$1" | awk 'NF && $1 != "EXPORTS" { sub(/@[0-9]+$/, "", $1); print $1 }' | sort
}

# The names in the DLL's export name table, sorted.
dll_names() {
  "$objdump" -p "$1" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk '/^[ \t]*\[/ && $1 != "[Ordinal/Name" { print $NF }' | sort
}

failures=0
for check in "${checks[@]}"; do
  dll="$build/${check%%|*}"
  def="${check#*|}"
  name=$(basename "$dll")
  if [ ! -f "$dll" ]; then
    echo "FAIL $name: not built"; failures=$((failures + 1)); continue
  fi
  if [ "$("$objdump" -f "$dll" 2>/dev/null | sed -n 's/.*file format //p')" != "pei-i386" ]; then
    echo "FAIL $name: not an i686 DLL"; failures=$((failures + 1)); continue
  fi
  if difference=$(diff <(def_names "$def") <(dll_names "$dll")); then
    echo "ok   $name: $(def_names "$def" | wc -l) exports"
  else
    echo "FAIL $name: export table differs from $(basename "$def") (< missing, > extra):"
    echo "$difference" | grep '^[<>]'
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || { echo "$failures DLL(s) with wrong exports"; exit 1; }
