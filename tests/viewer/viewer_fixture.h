// The viewer opened over the main dialog, in a scratch folder, with images
// made and saved by the imaging library.
#pragma once

#include "main_fixture.h"

#include "copier/filesel.h"
#include "copier/job.h"
#include "dos/dos_test.h"
#include "viewer/viewer.h"

#include <string>

class ViewerTest : public MainDlgTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first, so the values below are the ones a test starts with.
        MainDlgTest::SetUp();
        dos::test::ResetDriveState();
        settingsLive.usViewMode = 0;
        settingsLive.usViewerX = 10;
        settingsLive.usViewerY = 10;
        settingsLive.usViewerHeight = 460;
        settingsLive.fPaintWhileLoading = 0;
        fPreviewScan = FALSE;
        lZoomPercent = 100;
        usViewerPage = 0;
        szSelectedFile[0] = 0;
        memset(ausScanArea, 0, sizeof ausScanArea);
        memset(&rclScanArea, 0, sizeof rclScanArea);
    }
    void TearDown() override
    {
        // The viewer closes while docImage still has its pixels; freeing them first would leave an
        // open window over a released bitmap.
        if (fViewerOpen)
            CloseViewer();
        if (docImage.bmp.bFlags & BMF_ALLOCATED)
            L_FreeBitmap(&docImage.bmp);
        // This also clears BMF_ALLOCATED, so the next test does not take the freed bitmap for an
        // image.
        memset(&docImage, 0, sizeof docImage);
        PmSetFileDialogAnswerer(nullptr);
        szSelectedFile[0] = 0;
        fPreviewScan = FALSE;
        dos::test::ResetDriveState();
        MainDlgTest::TearDown();
    }

    // A w x h 24-bit image: a colour ramp with a black frame, so that its
    // edges show in a picture.
    static void MakeImage(IMGBITMAP *pbmp, LONG w, LONG h, BYTE bShade = 0)
    {
        memset(pbmp, 0, sizeof(*pbmp));
        ASSERT_EQ(L_CreateBitmap(pbmp, TYPE_CONV, w, h, 24, ORDER_BGR, nullptr, 0), LSUCCESS);
        std::vector<BYTE> row(size_t(w) * 3);
        for (LONG y = 0; y < h; ++y) {
            for (LONG x = 0; x < w; ++x) {
                bool edge = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
                row[size_t(x) * 3 + 0] = edge ? 0 : BYTE(255 * x / w);
                row[size_t(x) * 3 + 1] = edge ? 0 : BYTE(255 * y / h);
                row[size_t(x) * 3 + 2] = edge ? 0 : BYTE(200 - bShade);
            }
            L_PutBitmapRow(pbmp, row.data(), y, L_INT(row.size()));
        }
    }
    // Saves pages of the given widths (height 300) as one TIFF file.
    static void SavePages(PCSZ pszName, const std::vector<LONG> &widths)
    {
        for (size_t i = 0; i < widths.size(); ++i) {
            IMGBITMAP bmp;
            MakeImage(&bmp, widths[i], 300, BYTE(40 * i));
            IMGFILEOPTIONS fo;
            memset(&fo, 0, sizeof fo);
            fo.lPageNumber = i == 0 ? 0 : 2;
            L_SetExtFileOption(&fo);
            ASSERT_EQ(L_SaveBitmap(pszName, &bmp, LFMT_TIF, 0, 0), LSUCCESS);
            L_FreeBitmap(&bmp);
        }
        IMGFILEOPTIONS fo;
        memset(&fo, 0, sizeof fo);
        L_SetExtFileOption(&fo);
    }
    // Opens the viewer and loads the file as the main dialog's Open does.
    void OpenFile(PCSZ pszName)
    {
        snprintf(szSelectedFile, sizeof(szSelectedFile), "%s", pszName);
        usViewerPage = 0;
        if (!fViewerOpen)
            OpenViewer();
        WinSendMsg(hwndView, WM_COMMAND, MPFROMSHORT(CMD_LOADFILE), MPVOID);
        PmPumpMessages();
    }
    // A w x h preview scan shown in the viewer and fitted to the window.
    void ShowFittedPreview(LONG w, LONG h)
    {
        IMGBITMAP bmp;
        MakeImage(&bmp, w, h);
        OpenScanInViewer(&bmp);
        L_FreeBitmap(&bmp);
        PmPumpMessages();
        Command(CMD_FITIMAGE);
        ASSERT_TRUE(ItemChecked(CMD_FITIMAGE));
        fPreviewScan = TRUE;
    }
    // The scan-area box dragged on the preview from (100, 250) to (300, 50).
    void DragBoxOnPreview()
    {
        PmQueueMouse(hwndViewClient, 200, 150, FALSE);
        PmQueueMouse(hwndViewClient, 300, 50, FALSE);
        PmQueueMouse(hwndViewClient, 300, 50, TRUE);
        WinSendMsg(hwndViewClient, WM_BUTTON1DOWN, MPFROM2SHORT(100, 250), MPVOID);
        PmPumpMessages();
        ASSERT_EQ(rclScanArea.xRight, 300);
    }
    void Command(USHORT usCmd)
    {
        WinSendMsg(hwndViewClient, WM_COMMAND, MPFROMSHORT(usCmd), MPFROM2SHORT(CMDSRC_MENU, TRUE));
        PmPumpMessages();
    }
    static USHORT Attr(USHORT id, USHORT mask)
    {
        return SHORT1FROMMR(WinSendMsg(hwndViewMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(mask)));
    }
    static bool ItemDisabled(USHORT id) { return Attr(id, MIA_DISABLED) != 0; }
    static bool ItemChecked(USHORT id) { return Attr(id, MIA_CHECKED) != 0; }
    static std::string Title() { return Text(hwndView); }
    static std::string Out(const std::string &name)
    {
        return std::string(getenv("QM_TEST_OUT")) + "/" + name;
    }
};
