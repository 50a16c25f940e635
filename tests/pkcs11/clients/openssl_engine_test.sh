#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# OpenSSL through the PKCS#11 engine on the module: dgst and pkeyutl
# signatures made with the card's key, checked by plain OpenSSL with the
# card's certificate; then a TLS 1.2 connection on loopback where s_client
# proves the card's key and certificate to an s_server that requires a
# client certificate from the fixture root.
#   openssl_engine_test.sh <module file> <fixture folder> <engine file>
source "$(dirname "$0")/client_support.sh"
engine=$3
key='pkcs11:object=holder-key;type=private'

# Plain OpenSSL, away from the engine's configuration.
plain() { OPENSSL_CONF=/dev/null openssl "$@"; }
card() { OPENSSL_CONF=$work/engine.cnf outside openssl "$@"; }

(umask 077 && cat >"$work/engine.cnf" <<CONF
openssl_conf = openssl_init
[openssl_init]
engines = engine_section
[engine_section]
pkcs11 = pkcs11_section
[pkcs11_section]
engine_id = pkcs11
dynamic_path = $engine
MODULE_PATH = $module
PIN = $(card_pin)
init = 0
CONF
)
plain x509 -inform der -in "$signing_cert" -out "$work/client.pem"
plain x509 -in "$work/client.pem" -pubkey -noout >"$work/public.pem"
head -c 1000 /dev/urandom >"$work/data"
plain dgst -sha1 -binary -out "$work/digest" "$work/data"

card dgst -sha1 -engine pkcs11 -keyform engine -sign "$key" -out "$work/dgst.sig" "$work/data" ||
  fail "dgst -sign through the engine"
plain dgst -sha1 -verify "$work/public.pem" -signature "$work/dgst.sig" "$work/data" ||
  fail "the dgst signature does not verify"

card pkeyutl -engine pkcs11 -keyform engine -inkey "$key" -sign -pkeyopt digest:sha1 \
  -in "$work/digest" -out "$work/pkeyutl.sig" || fail "pkeyutl -sign through the engine"
plain pkeyutl -verify -pubin -inkey "$work/public.pem" -pkeyopt digest:sha1 \
  -in "$work/digest" -sigfile "$work/pkeyutl.sig" || fail "the pkeyutl signature does not verify"

# TLS 1.2 with client authentication. A 1024-bit key and SHA-1 signatures
# need security level 0, on these two command lines only.
tls=(-tls1_2 -cipher 'DEFAULT:@SECLEVEL=0')
plain req -x509 -newkey rsa:2048 -nodes -keyout "$work/server.key" -out "$work/server.pem" \
  -subj /CN=localhost -days 1 2>/dev/null
plain x509 -inform der -in "$root_cert" -out "$work/root.pem"
# The server reads its input until the client has gone; the pipe's writer
# keeps it open for that long at most.
(sleep 60 | plain s_server -accept 127.0.0.1:0 -naccept 1 -cert "$work/server.pem" \
  -key "$work/server.key" -Verify 1 -verify_return_error -CAfile "$work/root.pem" \
  -client_sigalgs RSA+SHA1 "${tls[@]}" >"$work/server.out" 2>&1) &
server=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "s_server did not start: $(cat "$work/server.out")"
echo Q | card s_client -connect "127.0.0.1:$port" -engine pkcs11 -keyform engine -key "$key" \
  -cert "$work/client.pem" -sigalgs RSA+SHA1 "${tls[@]}" >"$work/client.out" 2>&1 ||
  fail "s_client: $(cat "$work/client.out")"
pkill -P "$server" sleep 2>/dev/null || true
wait "$server" || true
grep -q 'Protocol *: TLSv1.2' "$work/client.out" || fail "no TLS 1.2 session: $(cat "$work/client.out")"
# The certificate the server saw is the card's.
sed -n '/^Client certificate/,/^-----END CERTIFICATE-----/p' "$work/server.out" | sed 1d \
  >"$work/seen.pem"
if [ -s "$work/seen.pem" ]; then
  plain x509 -in "$work/seen.pem" -outform der | cmp -s - "$signing_cert" ||
    fail "the server saw another client certificate"
else
  fail "the server saw no client certificate: $(cat "$work/server.out")"
fi

finish "OpenSSL signs and authenticates TLS through the engine and the module"
