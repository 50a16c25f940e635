#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every test program of a build under valgrind memcheck, once each, with
# the environment and working directory ctest gives it. Too slow for every
# run; not part of scripts/test.sh. Programs whose tests ctest lists one by
# one run once, whole. Only the test programs themselves are checked, not the
# pcscd and card emulators they start.
#
#   scripts/valgrind.sh [BUILD_DIR] [PROGRAM_REGEX]
#
# Exits non-zero when valgrind reports an error (or a definite leak) or a
# program fails. Logs: BUILD_DIR/valgrind/<program>.log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
only="${2:-.}"
logs="$build/valgrind"
mkdir -p "$logs"

# One line per test program and argument list: its path, working directory,
# environment (NAME=VALUE;...) and arguments, from ctest's own description.
programs="$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, os, sys
seen = set()
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    # Interpreters run scripts, not our code.
    if not command or os.path.basename(command[0]).startswith("python"):
        continue
    # gtest filters of discovered tests are dropped: the program runs whole.
    args = [a for a in command[1:] if not a.startswith("--gtest_filter")]
    key = (command[0], tuple(args))
    if key in seen:
        continue
    seen.add(key)
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = ";".join(props.get("ENVIRONMENT", []))
    directory = props.get("WORKING_DIRECTORY", os.path.dirname(command[0]))
    print("\x1f".join([command[0], directory, env, " ".join(args)]))
')"

status=0
# Fields are separated by the unit separator: empty ones are kept.
while IFS=$'\x1f' read -r program directory environment arguments; do
  name="$(basename "$program")"
  [[ "$name" =~ $only ]] || continue
  run="$name${arguments:+-$(echo "$arguments" | tr -c 'A-Za-z0-9' '_')}"
  log="$logs/$run.log"
  echo "==> $name $arguments"
  env_args=()
  if [ -n "$environment" ]; then IFS=';' read -r -a env_args <<<"$environment"; fi
  # shellcheck disable=SC2086
  if (cd "$directory" && nice env "${env_args[@]}" \
        valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
          --errors-for-leak-kinds=definite --show-leak-kinds=definite \
          --suppressions="$root/scripts/valgrind.supp" --gen-suppressions=all \
          --num-callers=30 --log-file="$log" \
          "$program" $arguments >"$log.out" 2>&1); then
    echo "    clean"
  else
    rc=$?
    status=1
    if [ "$rc" -eq 99 ]; then
      echo "    VALGRIND ERRORS: $(grep -m1 'ERROR SUMMARY' "$log")"
    else
      echo "    PROGRAM FAILED ($rc): see $log.out"
    fi
  fi
done <<<"$programs"

if [ "$status" -ne 0 ]; then echo "VALGRIND FOUND PROBLEMS" >&2; else echo "VALGRIND CLEAN"; fi
exit "$status"
