#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehavior-
# Sanitizer) in build-fuzz and runs each of them.
#
#   fuzz.sh [SECONDS] [CORPUS_DIR]
#       runs every target SECONDS (default 60) from its seeds in fuzz/corpus
#       and its regression inputs, keeping new corpus entries in
#       CORPUS_DIR/<target> (default build-fuzz/corpus, outside git)
#   fuzz.sh --regression [SECONDS]
#       the test command's run: every target once over its seeds and
#       regression inputs, then SECONDS (default 10) of fuzzing into a
#       scratch corpus
#   fuzz.sh --coverage [CORPUS_DIR]
#       every target once over its kept corpus, seeds and regression inputs:
#       libFuzzer's cov/ft counts of what the runs so far reached
#
# FUZZ_TARGETS="fuzz_pem fuzz_ini" limits the run to those targets. A crash,
# leak or hang stops with a non-zero exit; the input is kept as
# build-fuzz/artifacts/<target>-crash-... (see docs/fuzzing.md).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
started=$(date +%s)

mode=explore
case "${1:-}" in
  --regression) mode=regression; shift ;;
  --coverage) mode=coverage; shift; set -- 0 "$@" ;;
esac
seconds="${1:-$([ "$mode" = regression ] && echo 10 || echo 60)}"
corpus_root="${2:-$build/corpus}"

echo "==> building the fuzz targets in $build"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVESKA_FUZZ=ON \
  -DVESKA_BUILD_TESTS=OFF -DVESKA_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
nice ninja -C "$build" fuzz_targets
built=$(date +%s)
echo "==> build took $((built - started)) s"

targets="${FUZZ_TARGETS:-$(cd "$build/bin" && ls fuzz_* | sort)}"
artifacts="$build/artifacts"
mkdir -p "$artifacts"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# The seed and regression folders of a target that exist.
inputs_of() {
  local target="$1" dir
  for dir in "$root/fuzz/corpus/$target" "$root/tests/fuzz-regressions/$target"; do
    [ -d "$dir" ] && echo "$dir"
  done
}

# The dictionary option of a target, when it has one (both certificate
# targets share one).
dictionary_of() {
  local name="${1#fuzz_}"
  local dict="$root/fuzz/dictionaries/${name#client_}.dict"
  [ -f "$dict" ] && echo "-dict=$dict"
}

run_target() {
  local target="$1" corpus="$2"; shift 2
  mkdir -p "$corpus"
  # shellcheck disable=SC2046
  nice "$build/bin/$target" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" $(dictionary_of "$target") "$@" \
    "$corpus" $(inputs_of "$target")
}

# Runs a target with its output in a log; on failure the log's end is shown.
run_logged() {
  local target="$1" log
  log="$(mktemp)"
  if ! run_target "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    rm -f "$log"
    echo "FUZZ TARGET FAILED: $target" >&2
    exit 1
  fi
  grep -E "^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::(number_of_executed_units|new_units_added|peak_rss_mb))" "$log" || true
  rm -f "$log"
}

for target in $targets; do
  echo "==> $target"
  t0=$(date +%s)
  if [ "$mode" = regression ]; then
    # Every seed and regression input once, then a short run.
    scratch="$(mktemp -d)"
    run_logged "$target" "$scratch" -runs=0
    run_logged "$target" "$scratch" -max_total_time="$seconds"
    rm -rf "$scratch"
  elif [ "$mode" = coverage ]; then
    run_logged "$target" "$corpus_root/$target" -runs=0
  else
    run_logged "$target" "$corpus_root/$target" -max_total_time="$seconds"
  fi
  echo "    $target clean, $(( $(date +%s) - t0 )) s"
done
echo "==> fuzzing took $(( $(date +%s) - started )) s in all (build included)"
