// PCL 5 raster page files: the page writer and its row encoder.
//
// A page is: header (optional reset, margins, copies), push cursor, raster
// resolution, raster start, the rows (blank rows as Y offsets, the others in
// method 0, 2 or 3, whichever is cheapest), raster end, pop cursor and a form
// feed.  The form feed makes every page its own sheet when several pages
// travel in one raw document (collated copies, appended PCL files).
#pragma once

#include "base/os2def.h"
#include "imaging/l_lib.h"

#include "copier/job.h"

// One row handed to the encoder.  cxWidth PCL_ENDPAGE ends the page now.
struct PCLRASTER {
    const BYTE *pbRow;   // (cxWidth + 7) / 8 bytes
    HFILE hf;            // the page file
    LONG cRows;          // height of the page in rows
    LONG cxWidth;        // width in pixels
    LONG x, y;           // raster position in PCL units
    LONG lRes;           // raster resolution in dpi
    APIRET rc;           // out: why the row failed (PCL_ROWFAILED)
};

#define PCL_ENDPAGE (-1)
#define PCL_ROWFAILED (-1)

// Room the encoders need for n input bytes: their largest output plus the
// slack they write into.
#define PCL_ENCODEROOM(n) ((n) + (n) / 8 + 16)

// 0 when the page was written, non-zero after a reported failure (the
// record's fCancel is then set).
ULONG WritePclPage(JOBATTR *pja, PCSZ pszFile);

// Items 1 to 4 of a page; NO_ERROR or the failing write's code
// (ERROR_DISK_FULL for a short write).
APIRET WritePclPageHeader(HFILE hf, USHORT cCopies, BOOL fReset);

// Rows done in the page after this row, 0 when the page was ended, or
// PCL_ROWFAILED when memory or a write failed (pd->rc says which; the page
// is then abandoned).  Ending a page that is not open writes nothing.
LONG WritePclRasterRow(PCLRASTER *pd);

// PCL method 2 (TIFF PackBits) and method 3 (delta row against the seed).
ULONG EncodePackBits(PBYTE pbOut, const BYTE *pbIn, ULONG n);
ULONG EncodeDeltaRow(PBYTE pbOut, const BYTE *pbSeed, const BYTE *pbRow, ULONG cbWidth);
