// The print thread, the plan of a job's documents and the page files' end.
#include "copier/print.h"

#include "copier/copier.h"
#include "copier/threads.h"
#include "dos/dos.h"

#include <cstdlib>
#include <cstring>

namespace {

USHORT PageFileOfItem(const PRINTREQUEST *preq, USHORT usItem)
{
    if (usItem == PLAN_BLANK || !preq->fPageFiles)
        return usItem;
    if (preq->fOddPages)
        return USHORT(2 * usItem - 1);
    if (usItem % 2 == 0 && usItem / 2 <= preq->cMissingBacks)
        return PLAN_BLANK;
    return usItem;
}

}  // namespace

void PlanPrintJob(const PRINTREQUEST *preq, PRINTPLAN *pplan)
{
    pplan->aDocs.clear();
    pplan->cTotal = 0;
    const ULONG n = preq->cItems;
    const ULONG cCopies = preq->cCopies ? preq->cCopies : 1;
    const ULONG cPasses = preq->cPasses ? preq->cPasses : 1;
    const BOOL fUncollated = !preq->fCollate && cCopies > 1;
    pplan->usHighestFile = n ? PageFileOfItem(preq, USHORT(n)) : 0;
    pplan->cCopiesEach = cCopies;
    pplan->cQueueCopies = preq->fOwnCopies && fUncollated ? 1 : cCopies;

    // The items of one sequence: all of them, or the fronts of the sheets,
    // or their backs from the last sheet to the first (the stack comes back
    // turned over), a blank back behind an odd last front.
    std::vector<USHORT> aSeq;
    if (!preq->fTwoSided) {
        for (ULONG j = 1; j <= n; ++j)
            aSeq.push_back(USHORT(j));
    } else {
        ULONG cSheets = (n + 1) / 2;
        if (!preq->fSecondSides)
            for (ULONG s = 1; s <= cSheets; ++s)
                aSeq.push_back(USHORT(2 * s - 1));
        else
            for (ULONG s = cSheets; s >= 1; --s)
                aSeq.push_back(2 * s <= n ? USHORT(2 * s) : USHORT(PLAN_BLANK));
    }
    for (USHORT &us : aSeq)
        us = PageFileOfItem(preq, us);

    ULONG cSheetsSent = 0;
    if (fUncollated) {
        for (ULONG pass = 0; pass < cPasses; ++pass)
            for (USHORT us : aSeq) {
                PRINTDOC doc;
                // A blank page has no copy count of its own to carry.
                ULONG cRepeat = us == PLAN_BLANK && pplan->cQueueCopies == 1 ? cCopies : 1;
                doc.aPages.assign(cRepeat, us);
                pplan->aDocs.push_back(doc);
                ++cSheetsSent;
            }
    } else if (!aSeq.empty()) {
        PRINTDOC doc;
        for (ULONG pass = 0; pass < cPasses; ++pass)
            doc.aPages.insert(doc.aPages.end(), aSeq.begin(), aSeq.end());
        cSheetsSent = ULONG(doc.aPages.size());
        pplan->aDocs.push_back(doc);
    }
    pplan->cTotal = cSheetsSent * cCopies;
}

void PrintRequestOfJob(const JOBATTR *pja, USHORT cItems, PRINTREQUEST *preq)
{
    memset(preq, 0, sizeof(*preq));
    BOOL fPageFiles = pja->usCommand != CMD_PRINTFILE && pja->usCommand != CMD_FAXFILE &&
                      pja->usCommand != CMD_VIEWPRINT && pja->usCommand != CMD_VIEWFAX;
    preq->cItems = cItems;
    preq->cCopies = pja->cCopies;
    preq->cPasses = pja->cPasses;
    preq->fCollate = pja->fCollate != 0;
    preq->fTwoSided = pja->fTwoSidedPrint != 0;
    preq->fSecondSides = pja->fSecondSides != 0;
    preq->fOddPages = fPageFiles && pja->fOddPages;
    preq->fPageFiles = fPageFiles;
    // The PCL page writer puts the copies into every page of an uncollated
    // one-sided scan; the queue must not multiply them again.
    preq->fOwnCopies = fPageFiles && pja->fPcl && !pja->fCollate && !pja->fTwoSidedScan && pja->cCopies > 1;
    // A second-sides pass that brought fewer backs than fronts: the job
    // still holds two pages a sheet, the backs the feeder never brought
    // (those of the first sheets, the turned stack comes last sheet first)
    // are blank.
    if (fPageFiles && pja->fTwoSidedScan && !pja->fOddPages && pja->cPages > pja->cFronts &&
        pja->cPages < 2 * pja->cFronts && cItems == pja->cPages) {
        preq->cItems = USHORT(2 * pja->cFronts);
        preq->cMissingBacks = USHORT(2 * pja->cFronts - pja->cPages);
    }
}

void FormatDocName(CHAR *pszOut, size_t cbOut, PCSZ pszDocName, ULONG cTotal)
{
    snprintf(pszOut, cbOut, "%s %lu page%s", pszDocName ? pszDocName : "", static_cast<unsigned long>(cTotal),
             cTotal > 1 ? "s" : "");
}

void DeleteTempFiles(USHORT n)
{
    CHAR szName[CCHMAXPATH];
    for (USHORT i = 1; i <= n && i != 0; ++i) {
        snprintf(szName, sizeof(szName), PAGEFILE_FORMAT, i);
        DosDelete(szName);
    }
}

void PrintThread(ULONG_PTR ulParam)
{
    JOBATTR *pja = reinterpret_cast<JOBATTR *>(ulParam);
    HAB habThread = WinInitialize(0);
    PrintPages(pja);
    WinTerminate(habThread);
    --cJobThreads;
    DosExit(EXIT_THREAD, 0);
}
