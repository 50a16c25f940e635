#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Signs Windows programs, DLLs and installers in place with osslsigncode
# (Authenticode, SHA-256):
#
#   sign-windows.sh FILE...
#       with the certificate the environment names: VESKA_SIGN_CERT and
#       VESKA_SIGN_KEY (PEM or DER files), or VESKA_SIGN_PKCS12 (a .pfx);
#       VESKA_SIGN_PASS_FILE the file holding the key's password, if it has
#       one; VESKA_SIGN_PKCS11_MODULE the PKCS#11 module of a token that holds
#       the key (VESKA_SIGN_KEY then a pkcs11: URI); VESKA_SIGN_TIMESTAMP a
#       timestamp server's URL (RFC 3161), so that the signatures stay valid
#       after the certificate expires.
#   sign-windows.sh --make-test-certificate FOLDER CERT-COPY
#       makes a self-signed code-signing certificate and its key in FOLDER
#       (cert.pem, key.pem) and copies the certificate to CERT-COPY, for
#       verifying: osslsigncode verify -CAfile CERT-COPY -in FILE.
#   sign-windows.sh --verify CERT FILE...
#       checks that every file carries a valid signature chained to CERT.
set -euo pipefail

make_test_certificate() {
  local folder="$1" copy="$2"
  (umask 077 && openssl req -x509 -newkey rsa:3072 -nodes -days 30 -sha256 \
    -subj "/CN=Veska test code signing (not for release)" \
    -addext "basicConstraints=critical,CA:FALSE" \
    -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=codeSigning" \
    -keyout "$folder/key.pem" -out "$folder/cert.pem" 2>/dev/null)
  mkdir -p "$(dirname "$copy")"
  cp "$folder/cert.pem" "$copy"
}

sign() {
  local what=()
  if [ -n "${VESKA_SIGN_PKCS12:-}" ]; then
    what=(-pkcs12 "$VESKA_SIGN_PKCS12")
  elif [ -n "${VESKA_SIGN_CERT:-}" ] && [ -n "${VESKA_SIGN_KEY:-}" ]; then
    what=(-certs "$VESKA_SIGN_CERT" -key "$VESKA_SIGN_KEY")
  else
    echo "sign-windows: set VESKA_SIGN_CERT and VESKA_SIGN_KEY, or VESKA_SIGN_PKCS12" >&2
    return 2
  fi
  [ -z "${VESKA_SIGN_PKCS11_MODULE:-}" ] || what+=(-pkcs11module "$VESKA_SIGN_PKCS11_MODULE")
  [ -z "${VESKA_SIGN_PASS_FILE:-}" ] || what+=(-readpass "$VESKA_SIGN_PASS_FILE")
  [ -z "${VESKA_SIGN_TIMESTAMP:-}" ] || what+=(-ts "$VESKA_SIGN_TIMESTAMP")
  local file
  for file in "$@"; do
    osslsigncode sign "${what[@]}" -h sha256 -n "Veska card access libraries" \
      -in "$file" -out "$file.signed" >/dev/null ||
      { rm -f "$file.signed"; echo "sign-windows: cannot sign $file" >&2; return 1; }
    mv "$file.signed" "$file"
  done
}

verify() {
  local cert="$1" file failed=0; shift
  for file in "$@"; do
    osslsigncode verify -CAfile "$cert" -in "$file" >/dev/null 2>&1 ||
      { echo "sign-windows: no valid signature on $file" >&2; failed=1; }
  done
  return "$failed"
}

case "${1:-}" in
  --make-test-certificate) shift; make_test_certificate "$@" ;;
  --verify) shift; verify "$@" ;;
  "") echo "usage: sign-windows.sh FILE... | --make-test-certificate FOLDER COPY | --verify CERT FILE..." >&2; exit 2 ;;
  *) sign "$@" ;;
esac
