#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# pkcs11-tool (opensc) on the built module, run by veska-bench with the
# 300-family fixture card in the first reader. opensc registers a module of
# its own with p11-kit, so every call names the built file. Signatures are
# verified by openssl with the certificate read back through the module,
# which must be the one the fixture tool wrote onto the card.
#
# In the sanitizer build the module needs the sanitizer runtimes loaded
# first: VESKA_TOOL_PRELOAD names them for pkcs11-tool (whose own leaks are
# not ours to judge; the module's are, in the GoogleTest group).
#
#   pkcs11_tool.sh MODULE FIXTURE_DIR
set -euo pipefail
module=$1
fixtures=$2
work=$(mktemp -d /tmp/veska-pkcs11-tool.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
tool() {
  if [ -n "${VESKA_TOOL_PRELOAD:-}" ]; then
    LD_PRELOAD="$VESKA_TOOL_PRELOAD" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      pkcs11-tool --module "$module" "$@" >"$work/out" 2>&1
  else
    pkcs11-tool --module "$module" "$@" >"$work/out" 2>&1
  fi
}
expect_in_output() {  # <what> <text>
  grep -qF -- "$2" "$work/out" || fail "$1: no \"$2\" in: $(cat "$work/out")"
}

tool -L || fail "-L: exit status $?"
expect_in_output "-L" "token label        : 张伟 5E1103000000000000A1"
expect_in_output "-L" "token flags        : login required, token initialized, PIN initialized, readonly"
expect_in_output "-L" "pin min/max        : 8/8"
expect_in_output "-L" "(empty)"

tool -O || fail "-O: exit status $?"
for label in signing-cert encryption-cert holder-key; do
  expect_in_output "-O" "label:      $label"
done
expect_in_output "-O" "Public Key Object; RSA 1024 bits"

for label in signing-cert encryption-cert; do
  tool --read-object --type cert --label "$label" -o "$work/$label.der" ||
    fail "--read-object $label: exit status $?"
done
cmp -s "$work/signing-cert.der" "$fixtures/card300-sign.der" || fail "signing-cert is not the card's"
cmp -s "$work/encryption-cert.der" "$fixtures/card300-enc.der" || fail "encryption-cert is not the card's"
openssl x509 -inform der -in "$work/signing-cert.der" -noout -pubkey >"$work/key.pem"

# Signs the data file with the PIN and checks the signature with openssl.
sign_and_verify() {  # <pin> <what>
  rm -f "$work/signature"
  tool --login --pin "$1" --sign -m SHA1-RSA-PKCS -i "$work/data" -o "$work/signature" ||
    { fail "$2: --sign exit status $?: $(cat "$work/out")"; return; }
  openssl dgst -sha1 -verify "$work/key.pem" -signature "$work/signature" "$work/data" \
    >/dev/null || fail "$2: openssl refuses the signature"
}
printf 'declaration 2027' >"$work/data"
sign_and_verify 12345678 "first PIN"
# openssl is a judge that can refuse: a changed byte must fail.
printf 'declaration 2028' >"$work/other"
if openssl dgst -sha1 -verify "$work/key.pem" -signature "$work/signature" "$work/other" \
  >/dev/null 2>&1; then
  fail "openssl accepts the signature for other data"
fi

tool --test --login --pin 12345678 || fail "--test: exit status $?: $(cat "$work/out")"
expect_in_output "--test" "No errors"

tool --login --pin 12345678 --change-pin --new-pin 11223344 ||
  fail "--change-pin: exit status $?: $(cat "$work/out")"
sign_and_verify 11223344 "new PIN"
if tool --login --pin 12345678 --sign -m SHA1-RSA-PKCS -i "$work/data" -o "$work/signature"; then
  fail "the old PIN still signs"
fi
expect_in_output "old PIN" "CKR_PIN_INCORRECT"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "pkcs11-tool lists, reads, signs, tests and changes the PIN through the module"
