#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder, the imaging target once per
# format family, from the inputs in fuzz/corpus/<target>[-<family>]/.
#
#   run-fuzz.sh <build folder> check        what "make test" runs: the same
#       answer for the same commit.  Each corpus (the seeds and every earlier
#       finding kept beside them) is replayed input by input, then a short
#       search from a fixed seed and a fixed number of runs starts from an
#       empty scratch corpus.
#   run-fuzz.sh <build folder> <seconds>    a random search of that many
#       seconds per run, adding to a corpus of the build folder ("make fuzz").
#
# A crash, a leak, a sanitizer report, an input slower than the time limit
# or a use of more memory than allowed fails the run and leaves the input in
# <build>/fuzz-out/<run>/; copy a finding into the tree's corpus once its
# fault is mended, so that every later check replays it.
set -euo pipefail
build=$(cd "$1" && pwd)
mode=$2
src="$(cd "$(dirname "$0")/.." && pwd)"
out="$build/fuzz-out"
mkdir -p "$out"

# The fixed search of a check: this many inputs from this seed.
CHECK_RUNS=${FUZZ_CHECK_RUNS:-3000}
CHECK_SEED=${FUZZ_CHECK_SEED:-1}

# ImageMagick's own leaks are suppressed by their frames, as in the tests.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$src/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The search learns from the values the code compares, pointers among them:
# the same addresses in every run (no address randomisation) give the same
# turns; one thread in ImageMagick, whose threads would interleave the
# heap differently each time; and no rereading of the corpus folder, which
# happens by the clock.
fixed="env MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 setarch $(uname -m) -R"
limits=(-rss_limit_mb=2048 -malloc_limit_mb=600 -max_len=65536 -print_final_stats=0)

failed=()
for seeds in "$src"/fuzz/corpus/*/; do
  run=$(basename "$seeds")
  target=fuzz_${run%%-*}
  exe="$build/fuzz/$target"
  [ -x "$exe" ] || { echo "no $exe" >&2; exit 1; }
  work="$out/$run"
  mkdir -p "$work"
  ok=1
  if [ "$mode" = check ]; then
    echo "fuzz: $run (replay, then $CHECK_RUNS runs from seed $CHECK_SEED)"
    rm -rf "$work/corpus" "$work/tmp" && mkdir -p "$work/corpus" "$work/tmp"
    mapfile -t inputs < <(find "$seeds" -type f | LC_ALL=C sort)
    TMPDIR="$work/tmp" "$exe" "${limits[@]}" -timeout=30 -artifact_prefix="$work/" \
      "${inputs[@]}" >"$work/log" 2>&1 || ok=0
    if [ $ok = 1 ]; then
      TMPDIR="$work/tmp" $fixed "$exe" "${limits[@]}" -timeout=30 -artifact_prefix="$work/" \
        -seed="$CHECK_SEED" -runs="$CHECK_RUNS" -reload=0 -use_cmp=0 "$work/corpus" "$seeds" >>"$work/log" 2>&1 || ok=0
    fi
  else
    echo "fuzz: $run (${mode}s)"
    mkdir -p "$work/corpus" "$work/tmp"
    TMPDIR="$work/tmp" "$exe" "${limits[@]}" -timeout=5 -artifact_prefix="$work/" \
      -max_total_time="$mode" "$work/corpus" "$seeds" >"$work/log" 2>&1 || ok=0
  fi
  if [ $ok = 0 ]; then
    tail -n 40 "$work/log" >&2
    failed+=("$run")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]} (inputs and logs in $out)" >&2
  exit 1
fi
echo "fuzz: every target ran clean"
