#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# p11-kit finds the module through the veska.module file alone: the runtime
# component is installed into a staged folder, its module file becomes the
# only one in p11-kit's module config folder and its module folder holds the
# staged module, and p11-kit list-modules shows the module and the card's
# token.
#   p11kit_test.sh <module file> <fixture folder> <build folder>
source "$(dirname "$0")/client_support.sh"
build=$3

stage=$work/stage
DESTDIR=$stage cmake --install "$build" --component runtime --prefix /usr >"$work/install.out" 2>&1 ||
  fail "staged install: $(cat "$work/install.out")"
configs=$(pkg-config --variable p11_module_configs p11-kit-1)
modules=$(pkg-config --variable p11_module_path p11-kit-1)
file=$(find "$stage" -name veska.module)
installed=$(find "$stage" -name veska-pkcs11.so)
[ -n "$file" ] && [ -n "$installed" ] || fail "staged install lacks veska.module or the module"
[ "$file" = "$stage$configs/veska.module" ] || fail "veska.module installed as $file, not into $configs"
[ "$(basename "$(dirname "$installed")")" = pkcs11 ] ||
  fail "module installed as $installed, not into the library folder's pkcs11/"

if [ "$failures" -eq 0 ]; then
  p11kit_module_folders "$(dirname "$file")"
  bind_over "$(dirname "$installed")" "$modules"
  outside p11-kit list-modules >"$work/list.out" 2>&1 || fail "p11-kit list-modules: $(cat "$work/list.out")"
  [ "$(grep -c '^[^ ]' "$work/list.out")" -eq 1 ] && grep -q '^veska: ' "$work/list.out" ||
    fail "modules listed: $(cat "$work/list.out")"
  grep -q 'library-manufacturer: Veska' "$work/list.out" &&
    grep -q 'token: .* 5E1103000000000000A1' "$work/list.out" ||
    fail "module or token not described: $(cat "$work/list.out")"
fi

finish "p11-kit finds the module through veska.module"
