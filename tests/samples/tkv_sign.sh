#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The shipped C sample on a card of the test bench: the right PIN gives one
# line of 172 signature symbols and status 0; a wrong PIN gives status 1 and
# the library's result code and text on standard error, and no signature.
#   tkv_sign.sh VESKA-BENCH TKV-SIGN CARD-PROFILE
set -euo pipefail
bench="$1" sample="$2" card="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # PIN -> status; output in $work/out, $work/err
  local status=0
  printf '%s\n' "$1" | "$bench" "$card" -- "$sample" "sample text" >"$work/out" 2>"$work/err" ||
    status=$?
  echo "$status"
}

status="$(run 12345678)"
[ "$status" = 0 ] || { echo "right PIN: status $status"; cat "$work/err"; exit 1; }
signature="$(cat "$work/out")"
[ "${#signature}" = 172 ] || { echo "right PIN: signature '$signature'"; exit 1; }
[ "$(wc -l <"$work/out")" = 1 ] || { echo "right PIN: more than one line"; exit 1; }

status="$(run 87654321)"
[ "$status" = 1 ] || { echo "wrong PIN: status $status"; exit 1; }
[ ! -s "$work/out" ] || { echo "wrong PIN: printed $(cat "$work/out")"; exit 1; }
grep -q '^sign: 51[0-9]* ' "$work/err" || { echo "wrong PIN: error '$(cat "$work/err")'"; exit 1; }
echo "the sample signs with the right PIN and reports a wrong one"
