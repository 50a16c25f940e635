#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the console's Windows dialog (TestTKVWin.exe of an x86_64 build) under
# Wine on an X server of its own and checks it against dialog template 102:
#   1. the template compiled into the program (read back with windres),
#   2. the controls the system made from it (ids, classes, texts, places in
#      dialog units and pixels, as the program's test hook reports them),
#   3. real input: Enter in the empty PIN field and a click on 打开卡 each add
#      "密码为空!" on top of the list; Escape ends the program.
#   4. with --card: an emulated card behind the simulated reader driver
#      VeskaReader.dll (reader type 500, the first the card library probes):
#      the PIN typed in, 打开卡, 验证密码, 加签 and 关闭卡 each show their
#      success, the signature text in lines of 50, 50, 50 and 22 symbols.
# Exits non-zero on any difference, printing it.
#
#   tests/windows/console-dialog.sh <build-win64 dir> [--screenshot FILE] [--card FIXTURES]
#
# FIXTURES is the folder of personalised test cards a Linux build makes
# (build/fixtures, by veska-fixtures): its card300.ini (PIN 12345678) and the
# card library's settings vkveska.conf.
#
# Needs wine (64-bit), Xvfb, xdotool, ImageMagick's import, iconv and
# x86_64-w64-mingw32-windres. Makes its own Wine prefix in a temporary folder
# and removes it afterwards. The Chinese font: "宋体" is replaced by the
# installed WenQuanYi Zen Hei in that prefix.
set -euo pipefail

usage() { echo "usage: $0 <build-win64 dir> [--screenshot FILE] [--card FIXTURES]" >&2; exit 2; }
[ $# -ge 1 ] || usage
build="$(cd "$1" && pwd)"
shift
screenshot=""
fixtures=""
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot) [ $# -ge 2 ] || usage; screenshot="$2"; shift 2 ;;
    --card) [ $# -ge 2 ] || usage; fixtures="$(cd "$2" && pwd)"; shift 2 ;;
    *) usage ;;
  esac
done

for tool in wine wineserver Xvfb xdotool import iconv x86_64-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { echo "console-dialog: $tool is missing" >&2; exit 2; }
done
exe="$build/bin/TestTKVWin.exe"
[ -f "$exe" ] || { echo "console-dialog: no $exe (build with scripts/build-windows.sh x86_64)" >&2; exit 2; }
[ -z "$fixtures" ] || [ -f "$fixtures/card300.ini" ] ||
  { echo "console-dialog: no card300.ini in $fixtures" >&2; exit 2; }

start_time=$(date +%s)
work="$(mktemp -d /tmp/veska-console-dialog.XXXXXX)"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "MISMATCH: $*" >&2
  failures=$((failures + 1))
}

# Polls `condition` (a command) every 0.2 s for up to `seconds`.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 5))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.2
  done
}

# A Windows path for a file under /, through Wine's drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# --- 1. The template compiled into the program --------------------------------
# The dialog as windres reads it back from the compiled resource, texts as
# UTF-16 code units: 打开卡 取消 关闭卡 加签 验证密码 密码, font 宋体 9 pt.
# Styles: dialog WS_POPUP|WS_VISIBLE|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME|
# DS_SETFONT and WS_EX_APPWINDOW; buttons WS_TABSTOP (+BS_DEFPUSHBUTTON for
# 1, 3, 4, 5); edit WS_BORDER|WS_TABSTOP|ES_AUTOHSCROLL|ES_PASSWORD; list box
# WS_BORDER|WS_VSCROLL|LBS_NOTIFY|LBS_SORT; static WS_GROUP|SS_LEFT.
expected_template='102 DIALOGEX 0, 0, 504, 241
STYLE 0x90c800c0
EXSTYLE 0x40000
CAPTION "TestTKVWin"
FONT 9, L"\x5b8b\x4f53"
BEGIN
  DEFPUSHBUTTON L"\x6253\x5f00\x5361", 1, 307, 68, 50, 14, 0x50010001
  PUSHBUTTON L"\x53d6\x6d88", 2, 427, 68, 50, 14, 0x50010000
  DEFPUSHBUTTON L"\x5173\x95ed\x5361", 3, 371, 67, 50, 14, 0x50010001
  DEFPUSHBUTTON L"\x52a0\x7b7e", 4, 373, 91, 50, 14, 0x50010001
  DEFPUSHBUTTON L"\x9a8c\x8bc1\x5bc6\x7801", 5, 310, 91, 50, 14, 0x50010001
  EDITTEXT 1001, 310, 37, 169, 12, 0x508100a0
  LISTBOX 1002, 13, 7, 249, 216, 0x50a00003
  LTEXT L"\x5bc6\x7801", -1, 282, 37, 20, 15, 0x50020000
END'

check_compiled_template() {
  local resource
  resource="$(find "$build" -path '*TestTKVWin.dir/TestTKVWin.rc.res' -print -quit)"
  if [ -z "$resource" ]; then
    fail "no compiled resource TestTKVWin.rc.res under $build"
    return
  fi
  local actual
  actual="$(x86_64-w64-mingw32-windres -J coff -i "$resource" -O rc |
    sed -n '/^102 DIALOGEX/,/^END/p')"
  if [ "$actual" != "$expected_template" ]; then
    fail "compiled dialog template differs:"
    diff <(echo "$expected_template") <(echo "$actual") >&2 || true
  fi
  x86_64-w64-mingw32-windres -J coff -i "$resource" -O rc | grep -q '^128 14 /\* RT_GROUP_ICON \*/' ||
    fail "no icon group 128 in the compiled resource"
}

# --- 2. The controls the system made ------------------------------------------
# id class text x y width height (dialog units), in the template's order; "-"
# for no text.
template_controls='1 Button 打开卡 307 68 50 14
2 Button 取消 427 68 50 14
3 Button 关闭卡 371 67 50 14
4 Button 加签 373 91 50 14
5 Button 验证密码 310 91 50 14
1001 Edit - 310 37 169 12
1002 ListBox - 13 7 249 216
-1 Static 密码 282 37 20 15'

# The state file's value for `key` (the rest of its first line).
state_value() { sed -n "s/^$1 //p" "$state" | head -n 1; }

# Dialog units to pixels the way the system rounds (MulDiv).
to_pixels() { echo $((($1 * $2 + $3 / 2) / $3)); }

check_control() {
  local id=$1 class=$2 text=$3 x=$4 y=$5 width=$6 height=$7 actual=$8
  [ "$text" != "-" ] || text=""
  local got_id got_class ux uy uw uh px py pw ph got_text
  read -r got_id got_class ux uy uw uh px py pw ph got_text <<<"$actual"
  [ "$got_id" = "$id" ] || { fail "control in place of $id: $actual"; return; }
  [ "$got_class" = "$class" ] || fail "control $id: class $got_class, template $class"
  [ "$got_text" = "$text" ] || fail "control $id: text '$got_text', template '$text'"
  local want_px want_py want_pw want_ph
  want_px=$(to_pixels "$x" "$base_x" 4)
  want_py=$(to_pixels "$y" "$base_y" 8)
  want_pw=$(to_pixels "$width" "$base_x" 4)
  want_ph=$(to_pixels "$height" "$base_y" 8)
  # A list box without LBS_NOINTEGRALHEIGHT is made as many whole lines high
  # as fit: up to one line (the font's height, base_y) shorter.
  local lowest_height=$want_ph
  [ "$class" != "ListBox" ] || lowest_height=$((want_ph - base_y + 1))
  if [ "$px $py $pw" != "$want_px $want_py $want_pw" ] || [ "$ph" -gt "$want_ph" ] ||
    [ "$ph" -lt "$lowest_height" ]; then
    fail "control $id: pixels $px,$py ${pw}x$ph (units $ux,$uy ${uw}x$uh)," \
      "template $x,$y ${width}x$height = pixels $want_px,$want_py ${want_pw}x$want_ph"
  fi
}

check_controls() {
  base_x=$(state_value base-units | cut -d' ' -f1)
  base_y=$(state_value base-units | cut -d' ' -f2)
  local font client
  font="$(state_value font)"
  client="$(state_value client)"
  echo "dialog: font '$font', base units $base_x x $base_y, client $client pixels"
  [ "$font" = "宋体" ] || fail "dialog font '$font', template 宋体"
  [ "$client" = "$(to_pixels 504 "$base_x" 4) $(to_pixels 241 "$base_y" 8)" ] ||
    fail "client area $client pixels, template 504 x 241 units"
  local actual=()
  mapfile -t actual < <(sed -n 's/^control //p' "$state")
  local expected=()
  mapfile -t expected <<<"$template_controls"
  [ "${#actual[@]}" -eq "${#expected[@]}" ] ||
    fail "${#actual[@]} controls, template ${#expected[@]}"
  local i
  for i in "${!expected[@]}"; do
    # shellcheck disable=SC2086  # the table's fields
    check_control ${expected[$i]} "${actual[$i]:-}"
  done
}

# --- Running the program --------------------------------------------------------
start_display() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_for 20 test -s "$work/display" || { echo "console-dialog: Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
}

# The prefix: "宋体" (and SimSun) drawn with WenQuanYi Zen Hei, and windows
# with the frame Wine draws itself (there is no window manager on this X
# server). The .reg file is UTF-16, whatever the locale of this shell.
make_prefix() {
  wine wineboot -i >"$work/wineboot.log" 2>&1
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
    '"宋体"="WenQuanYi Zen Hei"' '"SimSun"="WenQuanYi Zen Hei"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Decorated"="N"' |
    iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$work/settings.reg"
  wine regedit /S "$(windows_path "$work/settings.reg")" >>"$work/wineboot.log" 2>&1
  wineserver -w
}

# The simulated drivers in a system folder of their own, the card in the
# first reader of VeskaReader.dll. The profile is named with forward slashes:
# the emulator takes the folder of the files the profile names from the last
# "/" only.
place_card() {
  mkdir "$work/system"
  cp "$build"/lib/veska/*.dll "$work/system/"
  printf '[VeskaReader]\r\nKM4101 = Z:%s\r\n' "$fixtures/card300.ini" >"$work/drivers.ini"
  export VESKA_SYSTEM_DIR VESKA_SIMDRIVER_CONF VKVESKA_CONFIG
  VESKA_SYSTEM_DIR="$(windows_path "$work/system")"
  VESKA_SIMDRIVER_CONF="$(windows_path "$work/drivers.ini")"
  VKVESKA_CONFIG="$(windows_path "$fixtures/vkveska.conf")"
}

start_program() {
  mkdir "$work/app"
  cp "$exe" "$build"/bin/*.dll "$work/app/"
  [ -z "$fixtures" ] || place_card
  state="$work/state"
  TESTTKVWIN_STATE_FILE="$(windows_path "$state")" wine "$work/app/TestTKVWin.exe" \
    >"$work/program.log" 2>&1 &
  program_pid=$!
  wait_for 60 grep -q '^control ' "$state" 2>/dev/null ||
    { echo "console-dialog: the dialog did not open" >&2; cat "$work/program.log" >&2; exit 1; }
  wait_for 20 xdotool search --name '^TestTKVWin$' >/dev/null ||
    { echo "console-dialog: no window named TestTKVWin" >&2; exit 1; }
  window="$(xdotool search --name '^TestTKVWin$' | head -n 1)"
}

# Screen point of the centre of control `id` (from the state file).
control_centre() {
  local id=$1 origin line px py pw ph
  origin="$(state_value client-screen)"
  line="$(sed -n "s/^control $id //p" "$state")"
  read -r _ _ _ _ _ px py pw ph _ <<<"$line"
  echo "$((${origin% *} + px + pw / 2)) $((${origin#* } + py + ph / 2))"
}

list_lines() { sed -n 's/^line //p' "$state"; }
has_lines() { [ "$(list_lines | grep -c -x "$2")" -ge "$1" ]; }

press_with_empty_pin() {
  # shellcheck disable=SC2046  # x and y
  xdotool mousemove $(control_centre 1001) click 1
  xdotool key Return
  wait_for 10 has_lines 1 '密码为空!' || fail "Enter in the empty PIN field added no line"
  # shellcheck disable=SC2046
  xdotool mousemove $(control_centre 1) click 1
  wait_for 10 has_lines 2 '密码为空!' || fail "a click on 打开卡 added no line"
  local lines
  lines="$(list_lines | tr '\n' '|')"
  [ "$lines" = "密码为空!|密码为空!|" ] || fail "list lines '$lines', expected 密码为空! twice"
}

# Clicks control `id` and waits until the list has `count` lines.
click_and_wait() {
  local id=$1 count=$2
  # shellcheck disable=SC2046  # x and y
  xdotool mousemove $(control_centre "$id") click 1
  wait_for 30 bash -c "[ \$(grep -c '^line ' '$state') -ge $count ]" || true
}

top_line() { list_lines | head -n 1; }

use_card() {
  [ -n "$fixtures" ] || return 0
  local failures_before=$failures
  # shellcheck disable=SC2046
  xdotool mousemove $(control_centre 1001) click 1
  xdotool type --delay 50 12345678
  local step id want count=2
  for step in "1 打开卡成功!" "5 验证密码成功!"; do
    read -r id want <<<"$step"
    count=$((count + 1))
    click_and_wait "$id" "$count"
    [ "$(top_line)" = "$want" ] || fail "button $id: top line '$(top_line)', expected $want"
  done
  count=$((count + 5))
  click_and_wait 4 "$count"
  local lengths heading
  lengths="$(list_lines | head -n 4 | while IFS= read -r line; do printf '%s ' "${#line}"; done)"
  heading="$(list_lines | sed -n 5p)"
  [ "$lengths$heading" = "50 50 50 22 签名结果是" ] ||
    fail "sign: line lengths '$lengths' above '$heading', expected 50 50 50 22 above 签名结果是"
  click_and_wait 3 $((count + 1))
  [ "$(top_line)" = "关闭卡成功!" ] || fail "close card: top line '$(top_line)'"
  [ "$failures" -ne "$failures_before" ] ||
    echo "card: opened, PIN verified, signed, closed through VeskaReader.dll"
}

take_screenshot() {
  [ -n "$screenshot" ] || return 0
  mkdir -p "$(dirname "$screenshot")"
  import -window "$window" "$screenshot"
  echo "screenshot: $screenshot"
}

end_with_escape() {
  xdotool key Escape
  wait_for 20 bash -c "! kill -0 $program_pid 2>/dev/null" || fail "Escape did not end the program"
  program_pid=""
}

start_display
make_prefix
start_program
check_compiled_template
check_controls
press_with_empty_pin
use_card
take_screenshot
end_with_escape

echo "console-dialog: $((failures)) mismatches, $(($(date +%s) - start_time)) s"
[ "$failures" -eq 0 ]
