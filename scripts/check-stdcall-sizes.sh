#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the argument sizes in the .def files of the __stdcall DLLs against
# the C prototypes: a small translation unit takes the address of every
# export as its public header declares it, the i686 compiler decorates each
# reference (_name@bytes, the bytes computed from the prototype) and the
# decorated names must equal the .def entries.
#
#   check-stdcall-sizes.sh [build-win32]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-win32}"
compiler=i686-w64-mingw32-g++-posix
nm=i686-w64-mingw32-nm
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The decorated names of a .def file, sorted.
def_entries() {
  sed -e 's/;.*//' "$1" | awk 'NF && $1 != "EXPORTS" { print $1 }' | sort
}

# Writes a translation unit that includes the header lines given and refers
# to every export of the .def; the third argument declares each name (for
# the drivers, whose header has function pointer types only).
write_unit() {
  local def="$1" includes="$2" declare="$3" unit="$4"
  printf '%b\n#include <type_traits>\n' "$includes" >"$unit"
  local name
  for name in $(def_entries "$def" | sed 's/@.*//'); do
    [ -z "$declare" ] || printf "$declare\n" "$name" "$name" >>"$unit"
  done
  echo 'extern "C" const void* const veska_references[] = {' >>"$unit"
  for name in $(def_entries "$def" | sed 's/@.*//'); do
    echo "    reinterpret_cast<const void*>(&$name)," >>"$unit"
  done
  echo '};' >>"$unit"
}

# The decorated names the compiler gives the references, sorted.
compiled_entries() {
  "$compiler" -std=c++20 -c -I"$root/include" -I"$root" -I"$2" "$1" -o "$1.o"
  "$nm" -u "$1.o" | awk '{ print $2 }' | sed -e 's/^_//' | grep '@' | sort
}

generated="$build/clientlib/generated"
# name|.def|header lines|declaration format
checks=(
  "vkVeskaApp.dll|$root/cardlib/vkVeskaApp.def|#include \"vkVeskaApp.h\"|"
  "MirexSecure.dll|$root/securemodule/MirexSecure.def|#include \"MirexSecure.h\"|"
  "cpucard_client.dll|$generated/cpucard_client.def|#include \"cpucard_client.h\"|"
  "cpucard_client1.dll|$generated/cpucard_client1.def|#include \"cpucard_client_suffix1.h\"\n#include \"cpucard_client.h\"|"
  "simulated drivers|$build/simdriver/simdriver-normal.def|#include \"simdriver/SimDriverApi.h\"|extern \"C\" std::remove_pointer_t<%s_fn> %s;"
)
failures=0
index=0
for check in "${checks[@]}"; do
  IFS='|' read -r name def includes declare <<<"$check"
  index=$((index + 1))
  unit="$work/unit$index.cpp"
  write_unit "$def" "$includes" "$declare" "$unit"
  if difference=$(diff <(def_entries "$def") <(compiled_entries "$unit" "$generated")); then
    echo "ok   $name: $(def_entries "$def" | wc -l) argument sizes match the prototypes"
  else
    echo "FAIL $name: $(basename "$def") differs from the prototypes (< .def, > prototype):"
    echo "$difference" | grep '^[<>]'
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || { echo "$failures .def file(s) with wrong argument sizes"; exit 1; }
