#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The run path check itself (check_run_paths.py): small programs and a shared
# library linked with the run paths of the table below, each one the linker
# writes as it is given, must be named exactly when the table says so. An
# object file and a text file beside them are passed over.
#
#   run_path_check_test.sh <C compiler>
set -euo pipefail

cc=$1
checker="$(dirname "$0")/check_run_paths.py"
work=$(mktemp -d /tmp/veska-run-paths.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# name | kind (program, library) | linker options | named (yes, no)
cases='clean|program|-Wl,-rpath,$ORIGIN/../lib:/opt/veska/lib|no
none|program||no
clean-rpath-tag|program|-Wl,--disable-new-dtags,-rpath,$ORIGIN|no
trailing|program|-Wl,-rpath,$ORIGIN/../lib:|yes
leading|program|-Wl,-rpath,:$ORIGIN/../lib|yes
doubled|program|-Wl,-rpath,/opt/veska/lib::$ORIGIN|yes
empty|program|-Wl,-rpath,|yes
trailing-rpath-tag|program|-Wl,--disable-new-dtags,-rpath,$ORIGIN:|yes
library-trailing|library|-Wl,-rpath,$ORIGIN:|yes'

printf 'int main(void) { return 0; }\n' >"$work/program.c"
printf 'int veska_sample(void) { return 1; }\n' >"$work/library.c"
mkdir "$work/tree"
"$cc" -c -o "$work/tree/object.o" "$work/program.c"
echo "not an ELF file" >"$work/tree/notes.txt"

expected=""
while IFS='|' read -r name kind options named; do
  source_file=$work/program.c
  flags=()
  if [ "$kind" = library ]; then
    source_file=$work/library.c
    flags=(-shared -fPIC)
  fi
  # shellcheck disable=SC2086  # the options split on purpose
  "$cc" "${flags[@]}" -o "$work/tree/$name" "$source_file" $options
  [ "$named" = no ] || expected+="$work/tree/$name"$'\n'
done <<<"$cases"

status=0
output=$(python3 "$checker" "$work/tree") || status=$?
named=$(sed -n 's/: \(RUNPATH\|RPATH\) \[.*//p' <<<"$output" | sort)
expected=$(sort <<<"${expected%$'\n'}")
if [ "$named" != "$expected" ]; then
  echo "FAILED: the check named other files than the table:" >&2
  diff <(echo "$expected") <(echo "$named") >&2 || true
  failures=$((failures + 1))
fi
[ "$status" -eq 1 ] || { echo "FAILED: exit status $status with offenders, not 1" >&2; failures=$((failures + 1)); }

# The clean files alone pass.
while IFS= read -r file; do rm "$file"; done <<<"$expected"
status=0
python3 "$checker" "$work/tree" >/dev/null || status=$?
[ "$status" -eq 0 ] || { echo "FAILED: exit status $status with clean files only" >&2; failures=$((failures + 1)); }

echo "$output"
[ "$failures" -eq 0 ] || exit 1
echo "the run path check names exactly the files with an empty entry"
