#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs each program of the table below twice, in an empty folder that is also
# its TMPDIR, with no input:
#   - with --help: exit status 0 and its usage on standard output;
#   - with an unknown option added to a command line it would otherwise run
#     (so that the option is the only fault): a nonzero exit status and a
#     message naming the option on standard error.
# Either way the folder stays empty: a program that took --help or the option
# for a name (the fixture tool wrote its test PKI into a folder named
# "--help") or started its work would leave something there.
#
#   command_lines.sh NAME=PATH...
set -euo pipefail

# program | a command line it would run
table='veska|readers
veska-bench|
veska-card-emu|--port 1 --profile card.ini
veska-demo|
veska-fixtures|output
veska-soak|--cycles 1'

declare -A paths
for argument in "$@"; do
  paths[${argument%%=*}]=${argument#*=}
done

work=$(mktemp -d /tmp/veska-command-lines.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Runs the program in a fresh empty folder; sets status, out and err, and
# fails when the folder is not empty afterwards.
run_in_empty_folder() {  # <name> <arguments>...
  local name=$1
  shift
  local folder=$work/run
  rm -rf "$folder" && mkdir "$folder"
  status=0
  (cd "$folder" && TMPDIR=$folder timeout 60 "${paths[$name]}" "$@" \
    </dev/null >"$work/out" 2>"$work/err") || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  local left
  left=$(find "$folder" -mindepth 1 -maxdepth 1 -printf '%f ')
  [ -z "$left" ] || fail "$name $*: wrote $left"
}

check_help() {  # <name>
  run_in_empty_folder "$1" --help
  [ "$status" -eq 0 ] || fail "$1 --help: exit status $status"
  [[ "$out" == *"Usage: $1"* ]] || fail "$1 --help: no usage on standard output: $out"
}

check_unknown_option() {  # <name> <arguments>...
  local name=$1
  shift
  run_in_empty_folder "$name" "$@" --no-such-option
  [ "$status" -ne 0 ] || fail "$name $* --no-such-option: exit status 0"
  [ "$status" -ne 124 ] || fail "$name $* --no-such-option: still running after 60 s"
  [[ "$err" == *--no-such-option* ]] ||
    fail "$name $* --no-such-option: no message naming the option: $err"
}

while IFS='|' read -r name arguments; do
  [ -n "${paths[$name]:-}" ] || { fail "no path given for $name"; continue; }
  check_help "$name"
  # shellcheck disable=SC2086  # the command line splits on purpose
  check_unknown_option "$name" $arguments
  echo "$name: --help and an unknown option checked"
done <<<"$table"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "every program answers --help and refuses an unknown option"
