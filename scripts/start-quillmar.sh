#!/usr/bin/env bash
# Starts the program the way "make run" does: lays out the working folder,
# then runs the built program in it on that folder's platform configuration.
#   scripts/start-quillmar.sh RUNDIR BUILDDIR
set -euo pipefail
rundir=$1
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
"$here/make-rundir.sh" "$rundir"
cd "$rundir"
QM_PLATFORM_CONFIG="$rundir/platform.conf" exec "$build/Quillmar"
