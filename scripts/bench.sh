#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark; each prints the ratio of
# the library's time to the direct way of doing the same work.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
for program in bench_exchange bench_primitives bench_signing bench_security; do
  echo "==> $program"
  "$root/build/bin/$program" "$@"
done
