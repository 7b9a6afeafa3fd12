#!/usr/bin/env bash
# Runs every benchmark program that the build made (bench/*/bench_*); a
# benchmark whose output checks fail makes the whole run fail, after the rest.
set -uo pipefail
build=$1
found=0
failed=()
for b in "$build"/bench/*/bench_*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" || failed+=("$(basename "$b")")
done
[ "$found" = 1 ] || { echo "no benchmarks built"; exit 1; }
[ ${#failed[@]} -eq 0 ] || { echo "failed: ${failed[*]}"; exit 1; }
