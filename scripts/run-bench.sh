#!/usr/bin/env bash
# Runs every benchmark program that the build made.
set -euo pipefail
build=$1
found=0
for b in "$build"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" = 1 ] || echo "no benchmarks built"
