#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The 64-bit installer under Wine, in a fresh prefix of its own:
#   1. msiexec /i ... /qn; every file of the installer's File table where its
#      tables say (tests/windows/msi_tables.py), the registry values, the
#      uninstall entry and the Start-menu entry;
#   2. the programs from where it put them: veska.exe --version gives the
#      installer's version; with --card, veska.exe signs on an emulated card
#      behind the simulated driver VeskaReader.dll (PIN on standard input,
#      the signature checked by OpenSSL against the card's certificate) and
#      verifies the PIN typed at its console prompt, which must not echo it
#      (tests/windows/pin_prompt.py);
#      TestTKVWin.exe opens its dialog (under Xvfb) and is stopped; the
#      installed programs carry signatures chained to --signer;
#   3. with --upgrade, an upgrade: the administrator edits tkvconfig.ini, an
#      installer of the next release made from the zip ZIP (the tree of
#      X-win64.msi) is installed over it; the edit is still there, every file
#      too, the programs are the zip's, the older product is gone;
#   4. msiexec /x ... /qn (of the installer installed last); nothing of it is
#      left.
#
#   tests/windows/msi-install.sh X-win64.msi --signer CERT [--card FIXTURES --drivers DIR]
#                                [--upgrade X-win64.zip]
#
# FIXTURES: the Linux build's test cards (build/fixtures); DIR: the folder of
# the x86_64 build's simulated drivers (build-win64/lib/veska).
set -euo pipefail
usage() { echo "usage: $0 X-win64.msi --signer CERT [--card FIXTURES --drivers DIR] [--upgrade ZIP]" >&2; exit 2; }
[ $# -ge 3 ] || usage
msi="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; shift
signer="" fixtures="" drivers="" upgrade=""
while [ $# -gt 0 ]; do
  case "$1" in
    --signer) signer="$2"; shift 2 ;;
    --card) fixtures="$(cd "$2" && pwd)"; shift 2 ;;
    --drivers) drivers="$(cd "$2" && pwd)"; shift 2 ;;
    --upgrade) upgrade="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$signer" ] || usage
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

work="$(mktemp -d /tmp/veska-msi.XXXXXX)"
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
drive="$WINEPREFIX/drive_c"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The Windows form of a path. Now and then a Wine helper process aborts at
# its exit (ld.so's "Inconsistency detected" in _dl_fini) after it has done
# its work: its status alone must not end the test, so an empty answer is
# asked for once more.
windows_path() {
  local path
  path="$(winepath -w "$1" 2>/dev/null)" || true
  [ -n "$path" ] || path="$(winepath -w "$1")" || true
  printf '%s' "$path"
}

version="$(basename "$msi" .msi)"
version="${version#veska-}"
version="${version%-win64}"
product="Software\\Veska\\Veska card access libraries"
uninstall="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
# Windows puts the entry of a machine-wide installer into the menu of all
# users; Wine into that of the user who installs it.
menu_entries=("$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Veska/Veska test console (64-bit).lnk"
  "$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Veska/Veska test console (64-bit).lnk")
menu_entry() { local entry; for entry in "${menu_entries[@]}"; do [ ! -f "$entry" ] || return 0; done; return 1; }
installed="C:\\Program Files\\Veska"

registry_value() {  # KEY NAME -> the value, empty when there is none
  wine reg query "HKLM\\$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_SZ *//p"
}
product_code() {
  msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'
}
# Every file of the installer where its tables say; counts them in count.
check_files() {
  local path
  count=0
  while IFS= read -r path; do
    count=$((count + 1))
    [ -f "$path" ] || fail "not installed: ${path#"$drive"/}"
  done <<<"$tests_layout"
}

# A display of its own for the console.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.2; done
# Every Wine process of the prefix sees the display, the desktop too.
export DISPLAY=":$(head -n 1 "$work/display")"
wineboot --init >/dev/null 2>&1
tests_layout="$("$here/msi_tables.py" layout "$msi" "$drive")"

# --- 1. install ---------------------------------------------------------------
wine msiexec /i "$(windows_path "$msi")" /qn >"$work/install.log" 2>&1 ||
  { fail "msiexec /i exited with $?"; cat "$work/install.log" >&2; }
wineserver -w
check_files
[ "$(registry_value "$product" InstallDir)" = "$installed\\" ] ||
  fail "InstallDir is '$(registry_value "$product" InstallDir)'"
[ "$(registry_value "$product" Version)" = "$version" ] ||
  fail "Version is '$(registry_value "$product" Version)', not $version"
code="$(product_code)"
[ -n "$(registry_value "$uninstall\\$code" DisplayName)" ] || fail "no uninstall entry $code"
menu_entry || fail "no Start-menu entry"
echo "installed: $count files, registry values, uninstall entry, Start-menu entry"

# --- 2. the installed programs -------------------------------------------------
# The version line veska.exe prints on standard output; what Wine's own
# processes write on standard error (a message at their exit, say) stays out.
installed_version() {
  wine "$installed\\veska.exe" --version 2>>"$work/version.log" | tr -d '\r' |
    grep -m 1 '^veska '
}
program="$drive/Program Files/Veska"
reported="$(installed_version)" || true
[ "$reported" = "veska $version" ] || fail "veska.exe --version: '$reported'"
"$root/scripts/sign-windows.sh" --verify "$signer" "$program"/*.exe "$program"/*.dll \
  "$drive"/windows/system32/cpucard_client*.dll || fail "installed files without signature"

if [ -n "$fixtures" ]; then
  mkdir "$work/system" "$work/card"
  cp "$drivers"/{cpucard,usbcrw,VeskaReader}.dll "$work/system/"
  printf '[VeskaReader]\r\nKM4101 = Z:%s\r\n' "$fixtures/card300.ini" >"$work/drivers.ini"
  printf 'signed by the installed veska.exe' >"$work/card/data.txt"
  export VESKA_SYSTEM_DIR VESKA_SIMDRIVER_CONF VKVESKA_CONFIG
  VESKA_SYSTEM_DIR="$(windows_path "$work/system")"
  VESKA_SIMDRIVER_CONF="$(windows_path "$work/drivers.ini")"
  VKVESKA_CONFIG="$(windows_path "$fixtures/vkveska.conf")"
  signature="$(printf '12345678\n' | wine "$installed\\veska.exe" sign --reader 500:1 --pin-fd 0 "$(windows_path "$work/card/data.txt")" \
      2>"$work/sign.log" | tr -d '\r')" || true
  printf '%s' "$signature" | base64 -d >"$work/card/signature" 2>/dev/null || true
  openssl x509 -inform DER -in "$fixtures/card300-sign.der" -pubkey -noout >"$work/card/key.pem"
  if openssl dgst -sha1 -verify "$work/card/key.pem" -signature "$work/card/signature" \
    "$work/card/data.txt" >/dev/null 2>&1; then
    echo "card: the installed veska.exe signed through VeskaReader.dll; OpenSSL verified it"
  else
    fail "veska.exe sign on the simulated driver card: '$signature' $(cat "$work/sign.log")"
  fi
  # The PIN typed at the console: asked for, not echoed, accepted.
  "$here/pin_prompt.py" 12345678 wine "$installed\\veska.exe" pin verify --reader 500:1 ||
    fail "the PIN at the console prompt"
  unset VESKA_SYSTEM_DIR VESKA_SIMDRIVER_CONF VKVESKA_CONFIG
fi

TESTTKVWIN_STATE_FILE="$(windows_path "$work/state")" \
  wine "$installed\\TestTKVWin.exe" >"$work/console.log" 2>&1 &
console_pid=$!
for _ in $(seq 300); do grep -q '^control ' "$work/state" 2>/dev/null && break; sleep 0.2; done
if grep -q '^control ' "$work/state" 2>/dev/null; then
  echo "console: the installed TestTKVWin.exe opened its dialog"
else
  fail "the installed TestTKVWin.exe did not open its dialog"
fi
wineserver -k >/dev/null 2>&1 || true
wait "$console_pid" 2>/dev/null || true

# --- 3. upgrade -----------------------------------------------------------------
if [ -n "$upgrade" ]; then
  mkdir "$work/tree"
  unzip -q "$upgrade" -d "$work/tree"
  IFS=. read -r major minor patch <<<"${version%%~*}"
  newer="$major.$minor.$((patch + 1))"
  "$root/scripts/make-msi.py" "$work/tree/veska-win64" win64 "$newer" "$work/newer.msi" >/dev/null
  settings="$program/tkvconfig.ini"
  printf '; the administrator was here\r\n' >>"$settings"
  edited="$(sha256sum <"$settings")"
  older_code="$code"
  msi="$work/newer.msi"
  wine msiexec /i "$(windows_path "$msi")" /qn >"$work/upgrade.log" 2>&1 ||
    { fail "msiexec /i of $newer exited with $?"; cat "$work/upgrade.log" >&2; }
  wineserver -w
  [ "$(sha256sum 2>/dev/null <"$settings")" = "$edited" ] ||
    fail "the upgrade did not keep the edited tkvconfig.ini"
  check_files
  for file in "$work/tree/veska-win64/bin"/*.{exe,dll}; do
    cmp -s "$file" "$program/$(basename "$file")" ||
      fail "after the upgrade: $(basename "$file") is not the new one"
  done
  [ "$(registry_value "$product" Version)" = "$newer" ] ||
    fail "Version after the upgrade is '$(registry_value "$product" Version)', not $newer"
  code="$(product_code)"
  [ -n "$(registry_value "$uninstall\\$code" DisplayName)" ] ||
    fail "no uninstall entry $code after the upgrade"
  [ -z "$(registry_value "$uninstall\\$older_code" DisplayName)" ] ||
    fail "the upgrade left $older_code installed"
  menu_entry || fail "no Start-menu entry after the upgrade"
  reported="$(installed_version)" || true
  [ "$reported" = "veska $version" ] || fail "veska.exe --version after the upgrade: '$reported'"
  echo "upgraded to $newer: the edited tkvconfig.ini kept, $count files, the older product removed"
fi

# --- 4. uninstall ---------------------------------------------------------------
wine msiexec /x "$(windows_path "$msi")" /qn >"$work/remove.log" 2>&1 ||
  { fail "msiexec /x exited with $?"; cat "$work/remove.log" >&2; }
wineserver -w
while IFS= read -r path; do
  [ ! -e "$path" ] || fail "left after removal: ${path#"$drive"/}"
done <<<"$tests_layout"
[ ! -e "$program" ] || fail "left after removal: Program Files/Veska"
! menu_entry || fail "left after removal: the Start-menu entry"
[ -z "$(registry_value "$product" InstallDir)" ] || fail "left after removal: $product"
[ -z "$(registry_value "$uninstall\\$code" DisplayName)" ] || fail "left after removal: $code"

[ "$failures" -eq 0 ] || { echo "msi-install: $failures failures" >&2; exit 1; }
echo "msi-install: installed, used and removed without a trace"
