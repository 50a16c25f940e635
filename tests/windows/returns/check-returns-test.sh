#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The export return check (scripts/check-stdcall-returns.py) on a tiny i686
# DLL whose functions return rightly and wrongly (Conventions.c): each .def
# entry of the table below, checked alone against the DLL, must give its
# verdict. A check that passes a wrong return fails here.
#
#   check-returns-test.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
checker="$here/../../../scripts/check-stdcall-returns.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

i686-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -shared -o "$work/Conventions.dll" \
  "$here/Conventions.c" "$here/Conventions.def" -Wl,--kill-at

# .def entry the DLL is checked against|verdict: ok, or wrong (a return the
# check names as wrong; a failure for another reason, such as no return
# found, is neither)
cases=(
  "Add@8|ok"                # __stdcall, pops its 8 bytes
  "Add|wrong"                # the same function taken for cdecl
  "Add@4|wrong"              # or for a 4-byte one
  "Plain|ok"                # cdecl, plain ret
  "Plain@4|wrong"            # cdecl taken for __stdcall
  "WrongConvention@8|wrong"  # cdecl body under a __stdcall name
  "WrongSize@8|wrong"        # pops 12 under an 8-byte name
  "TailGood@8|ok"           # jumps to Add, which pops 8
  "TailBad@8|wrong"          # jumps to a cdecl function
  "ColdBad@4|wrong"          # its cold part, reached by a jump, returns plainly
  "OnlyCold@4|wrong"         # its cold part, found by name, returns plainly
)
failures=0
for case in "${cases[@]}"; do
  entry="${case%%|*}"
  expected="${case#*|}"
  printf 'EXPORTS\n  %s\n' "$entry" >"$work/case.def"
  if python3 "$checker" --dll "$work/Conventions.dll" "$work/case.def" >"$work/output"; then
    verdict=ok
  elif grep -q ': ret .* needs ' "$work/output"; then
    verdict=wrong
  else
    verdict=other
  fi
  if [ "$verdict" = "$expected" ]; then
    echo "ok   $entry: $verdict as expected"
  else
    echo "FAIL $entry: the check said $verdict, expected $expected:"
    sed 's/^/       /' "$work/output"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || { echo "$failures case(s) judged wrongly by the return check"; exit 1; }
