#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# NSS, as a browser sees the card: modutil adds the module to a fresh
# database and certutil lists the card's two certificates under the token's
# label.
#   nss_test.sh <module file> <fixture folder>
source "$(dirname "$0")/client_support.sh"

db=sql:$work/nss
mkdir "$work/nss"
modutil -dbdir "$db" -create -force >/dev/null
outside modutil -dbdir "$db" -add veska -libfile "$module" -force >"$work/add.out" 2>&1 ||
  fail "modutil -add: $(cat "$work/add.out")"
# modutil -list fails for every empty slot (no token to describe): only its
# text counts here.
outside modutil -dbdir "$db" -list veska >"$work/list.out" 2>&1 || true
grep -q "Manufacturer: Veska" "$work/list.out" || fail "module not listed: $(cat "$work/list.out")"

outside certutil -L -h all -d "$db" </dev/null >"$work/certs.out" 2>/dev/null || fail "outside certutil -L -h all"
nicknames=$(grep -o '^.*:\(signing\|encryption\)-cert' "$work/certs.out" | sort)
label=$(sed -n 's/^ *Token Name: *\(.*[^ ]\) *$/\1/p' "$work/list.out" | head -1)
expected=$(printf '%s:encryption-cert\n%s:signing-cert' "$label" "$label")
[ -n "$label" ] && [ "$nicknames" = "$expected" ] ||
  fail "certificates listed: $(cat "$work/certs.out"); expected: $expected"

finish "NSS lists the card's certificates through the module"
