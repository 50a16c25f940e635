#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the optimised tree and runs every benchmark program; each prints the
# ratio of the library's time to the direct way of doing the same work, and
# at the end one table holds every ratio of every program with its goal and
# whether it was met (from the median of the repetitions). Arguments go to
# every program; without any, each benchmark runs three times in random order
# with the others of its program, since whichever runs first measured up to
# 9% slower than the same work run later.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT
export VESKA_BENCH_SUMMARY="$summary"
[ "$#" -gt 0 ] || set -- --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
for program in benchmark_exchange benchmark_signing benchmark_primitives benchmark_security \
               benchmark_cdea benchmark_provider benchmark_secure_module benchmark_pkcs11; do
  echo "==> $program"
  "$root/build/bin/$program" "$@"
done

echo
echo "==> all benchmarks"
{
  printf 'program\tlibrary\tdirect\tfigure\tgoal\tkind\tverdict\n'
  cat "$summary"
} | column -t -s "$(printf '\t')"
met=$(awk -F'\t' '$7 == "met"' "$summary" | wc -l)
goals=$(awk -F'\t' '$7 != "-"' "$summary" | wc -l)
echo "goals met: $met of $goals"
