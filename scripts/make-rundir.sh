#!/usr/bin/env bash
# Lays out the working folder that "make run" starts the program in: the
# platform configuration (simulated scanner, directory print spool, drive C:
# inside the folder) and the help library.  Existing files are kept, so
# settings, the job log and spooled documents survive between runs.
set -euo pipefail
rundir=$1
src=$(cd "$(dirname "$0")/.." && pwd)
# The spool folder is left to the spooler: on first use it lays out the
# default queues (a copy queue and the fax queue "FxPrint").
mkdir -p "$rundir/C" "$rundir/pages"
if [ ! -f "$rundir/platform.conf" ]; then
  cat > "$rundir/platform.conf" <<CONF
# Quillmar/2 platform configuration (see README.md).
[drives]
C = $rundir/C

[spooler]
backend = directory
directory = $rundir/spool

[scanners]
HPDEMO = simulator

[simulator]
pages = $rundir/pages
feeder = 3

[ports]
LPT1 = file:$rundir/LPT1.prn
CONF
fi
cp -f "$src/resources/Quillmar.hlp" "$rundir/Quillmar.HLP"
