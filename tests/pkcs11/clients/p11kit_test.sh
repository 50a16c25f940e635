#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# p11-kit finds the module through the veska.module file alone: the runtime
# component is installed into a staged folder, its module file becomes the
# only one in p11-kit's module config folder, the staged files take the
# place of the installed ones (in this namespace only), and p11-kit
# list-modules shows the module and the card's token.
#   p11kit_test.sh <module file> <fixture folder> <build folder>
source "$(dirname "$0")/client_support.sh"
build=$3

stage=$work/stage
DESTDIR=$stage cmake --install "$build" --component runtime >"$work/install.out" 2>&1 ||
  fail "staged install: $(cat "$work/install.out")"
file=$(find "$stage" -name veska.module)
[ -n "$file" ] || fail "the staged install has no veska.module"
installed=$(sed -n 's/^module: *//p' "$file" 2>/dev/null)
[[ "$installed" == /*/pkcs11/veska-pkcs11.so ]] ||
  fail "veska.module names \"$installed\", not a module in a library folder's pkcs11/"
[ -f "$stage$installed" ] || fail "veska.module names $installed, which the install did not write"

# The staged files are bound over the nearest folder of the installed path
# that exists here; a folder p11-kit itself runs from cannot be covered.
cover=$(dirname "$installed")
while [ ! -d "$cover" ]; do cover=$(dirname "$cover"); done
for needed in "$(dirname "$(command -v p11-kit)")" "$(dirname "$(ldconfig -p |
  sed -n 's/.*libp11-kit\.so\.0 .*=> //p' | head -1)")"; do
  case "$needed/" in "$cover"/*) fail "cannot stage over $cover: p11-kit runs from $needed" ;; esac
done

if [ "$failures" -eq 0 ]; then
  p11kit_module_folders "$(dirname "$file")"
  bind_over "$stage$cover" "$cover"
  outside p11-kit list-modules >"$work/list.out" 2>&1 || fail "p11-kit list-modules: $(cat "$work/list.out")"
  [ "$(grep -c '^[^ ]' "$work/list.out")" -eq 1 ] && grep -q '^veska: ' "$work/list.out" ||
    fail "modules listed: $(cat "$work/list.out")"
  grep -q 'library-manufacturer: Veska' "$work/list.out" &&
    grep -q 'token: .* 5E1103000000000000A1' "$work/list.out" ||
    fail "module or token not described: $(cat "$work/list.out")"
fi

finish "p11-kit finds the module through veska.module"
