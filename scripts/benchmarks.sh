#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark program; each prints the
# ratio of the library's time to the direct way of doing the same work, and
# at the end one table holds every ratio of every program with its goal and
# whether it was met. Arguments go to every program (for example
# --benchmark_repetitions=5).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT
export VESKA_BENCH_SUMMARY="$summary"
for program in benchmark_exchange benchmark_signing benchmark_primitives benchmark_security benchmark_cdea \
               benchmark_provider benchmark_secure_module; do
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
