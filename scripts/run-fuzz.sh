#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder for a bounded time each,
# starting from the seeds in fuzz/corpus; the imaging target once per format
# family.  A crash, a leak, a sanitizer report, an input slower than 5 s or a
# use of more memory than allowed fails the run (and leaves the input in
# <build>/fuzz-out/<run>/).  Usage: run-fuzz.sh <build folder> <seconds per run>
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
src="$(cd "$(dirname "$0")/.." && pwd)"
out="$build/fuzz-out"
mkdir -p "$out"
failed=()
for seeds in "$src"/fuzz/corpus/*/; do
  run=$(basename "$seeds")
  target=fuzz_${run%%-*}
  exe="$build/fuzz/$target"
  [ -x "$exe" ] || { echo "no $exe" >&2; exit 1; }
  # New inputs go to a corpus of the build folder; the tree's seeds stay as they are.
  work="$out/$run"
  mkdir -p "$work/corpus"
  echo "fuzz: $run (${seconds}s)"
  if ! TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$exe" "$work/corpus" "$seeds" -max_total_time="$seconds" -timeout=5 \
       -rss_limit_mb=2048 -malloc_limit_mb=600 -max_len=65536 -print_final_stats=0 \
       -artifact_prefix="$work/" >"$work/log" 2>&1; then
    tail -n 40 "$work/log" >&2
    failed+=("$run")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]} (inputs and logs in $out)" >&2
  exit 1
fi
echo "fuzz: every target ran clean"
