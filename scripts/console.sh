#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the test console TestTKVWin against an emulated card: a private pcscd
# with the fixture tool's 300-family card in the first reader (the holder's
# PIN of this test card is 12345678).
#
#   scripts/console.sh           on the display in $DISPLAY
#   scripts/console.sh --xvfb    on an X server of its own (no display needed)
#
# The card stays in the reader until the console ends; then the private pcscd
# and the emulator stop as well.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESKA_BUILD_DIR:-$root/build}"

use_xvfb=0
case "${1:-}" in
  --xvfb) use_xvfb=1 ;;
  "") ;;
  *) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 2 ;;
esac

if [ "$use_xvfb" -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<TEXT
No display (DISPLAY is not set). Either
  - log in with a display forwarded (ssh -X) and run this script again, or
  - run it on an X server of its own:  $0 --xvfb
    It prints the display it runs on; from a second shell on this machine
      DISPLAY=:N import -window root console.png      takes a picture of it,
      DISPLAY=:N xdotool search --onlyvisible --name '^TestTKVWin\$' windowfocus type 12345678
    types into it, and
      DISPLAY=:N xdotool key Escape                   ends it.
TEXT
  exit 1
fi

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build"

# The bench runs as long as its input stays open: the coprocess's input is
# this shell's end of a pipe, closed when the script leaves.
coproc BENCH { exec "$build/bin/veska-bench" "$build/fixtures/card300.ini"; }
read -r socket_line <&"${BENCH[0]}"
case "$socket_line" in
  PCSCLITE_CSOCK_NAME=*) export "$socket_line" ;;
  *) echo "the test bench did not start: $socket_line" >&2; exit 1 ;;
esac
read -r reader_line <&"${BENCH[0]}" && echo "$reader_line"

xvfb_pid=""
stop_all() {
  exec {BENCH[1]}>&-
  wait "$BENCH_PID" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop_all EXIT

if [ "$use_xvfb" -eq 1 ]; then
  # Xvfb picks a free display and writes its number into the file.
  display_file="$(mktemp)"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  until [ -s "$display_file" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
  echo "The console runs on display $DISPLAY (see $0 without a display for how to reach it)."
fi

# The card access library's settings for the emulated cards; the simulated
# reader drivers find no card, so the card is found among the PC/SC readers.
export VKVESKA_CONFIG="$build/fixtures/vkveska.conf"
export VESKA_SYSTEM_DIR="$build/lib/veska"
export NO_AT_BRIDGE=1
echo "PIN of the emulated card: 12345678"
"$build/bin/TestTKVWin"
