// The two worker threads of a job.  Each gets, as its parameter, its own
// malloc'd JOBATTR (a JOBATTR * in the ULONG_PTR), frees it with free() when
// it ends, reports only by posting to hwndMain (copier/errors.h for texts),
// and lowers cJobThreads as its very last step: the starter has raised it.
#pragma once

#include "dos/dos.h"

void ScanThread(ULONG_PTR ulJob);    // jobs whose pages come from the scanner
void PrintThread(ULONG_PTR ulJob);   // file jobs and the print phase of scans
