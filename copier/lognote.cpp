// The log note waiting for the next job.  It is entered in the log-note
// dialog and taken by the job that starts next; switching the main dialog
// back to idle drops it.
#include "copier/job.h"

CHAR szLogNote[NOTE_MAX];
ULONG fLogNote;
