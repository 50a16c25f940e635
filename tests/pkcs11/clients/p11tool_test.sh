#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# GnuTLS's p11tool on the module (--provider): the token and both
# certificates by PKCS#11 URL, each certificate exported by its URL equal to
# the card's file, a SHA-1 test signature passing and a SHA-256 one (which the
# card cannot make) failing cleanly.
#   p11tool_test.sh <module file> <fixture folder>
source "$(dirname "$0")/client_support.sh"

p11() { outside p11tool --provider "$module" "$@"; }

tokens=$(p11 --list-token-urls)
token=$(grep -m1 '^pkcs11:.*manufacturer=Veska' <<<"$tokens") || fail "no Veska token: $tokens"
[ "$(grep -c '^pkcs11:' <<<"$tokens")" -eq 1 ] || fail "one card, more tokens: $tokens"
[[ "$token" == *"model=COS%20300"* && "$token" == *"serial="* && "$token" == *"token="* ]] ||
  fail "token URL lacks model, serial or label: $token"

# label | the card's file
while IFS='|' read -r label file; do
  urls=$(p11 --list-all-certs "$token")
  url=$(grep -m1 "^[[:space:]]*URL: .*;object=$label;type=cert" <<<"$urls" | sed 's/^[[:space:]]*URL: //') ||
    { fail "no certificate URL with object=$label: $urls"; continue; }
  [[ "$url" == "$token;"* ]] || fail "$label: URL outside the token's: $url"
  p11 --export "$url" --outder --outfile "$work/$label.der" || { fail "$label: export"; continue; }
  cmp -s "$work/$label.der" "$file" || fail "$label: exported certificate differs from the card's"
done <<<"signing-cert|$signing_cert
encryption-cert|$encryption_cert"

key="$token;object=holder-key;type=private"
GNUTLS_PIN=$(card_pin)
export GNUTLS_PIN
p11 --login --test-sign --hash SHA1 "$key" >"$work/sha1.out" 2>&1 ||
  fail "SHA-1 test signature: $(cat "$work/sha1.out")"
grep -q 'Verifying against public key in the token... ok' "$work/sha1.out" ||
  fail "SHA-1 test signature not verified: $(cat "$work/sha1.out")"

# With the sanitizer runtimes preloaded, p11tool hangs in p11-kit's
# finaliser whenever it exits after a failure (seen with the uninstrumented
# module too): the refusal is checked in the normal build only.
if [ -z "${VESKA_TOOL_PRELOAD:-}" ]; then
  status=0
  p11 --login --test-sign "$key" >"$work/sha256.out" 2>&1 || status=$?
  clean_failure "$status" || fail "SHA-256 test signature: exit status $status: $(cat "$work/sha256.out")"
else
  echo "SHA-256 refusal: checked in the normal build only"
fi
unset GNUTLS_PIN

finish "p11tool lists, exports and signs through the module"
