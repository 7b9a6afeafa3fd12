#!/usr/bin/env bash
# Checks that what "make run" starts exists and comes up: starts it exactly as
# "make run" does (offscreen, in a fresh working folder), sees it still running
# after a few seconds, then brings it down.
#   scripts/check-start.sh BUILDDIR
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
rundir=$(mktemp -d)
trap 'rm -rf "$rundir"' EXIT
QT_QPA_PLATFORM=offscreen "$here/start-quillmar.sh" "$rundir/run" "$build" >"$rundir/out" 2>&1 &
pid=$!
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"; rc=$?
  echo "the program that make run starts ended at once (exit $rc):" >&2
  cat "$rundir/out" >&2
  exit 1
fi
# Up and waiting for its user: the first start's settings question is showing.
kill -TERM "$pid"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || { echo "started and stopped: $build/Quillmar"; exit 0; }
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
echo "the program did not end on SIGTERM" >&2
exit 1
