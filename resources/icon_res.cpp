// The program icon, shared by the main program and the installer.
#include "resources/icon_res.h"

namespace {

// The program icon: a grey copier with a sheet coming out, drawn at start.
struct Icon {
    ULONG px[32 * 32];
    Icon() {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                ULONG c = 0x00000000;
                if (y >= 4 && y < 10 && x >= 8 && x < 24) c = 0xffffffff;            // sheet on the glass
                if (y >= 10 && y < 13 && x >= 3 && x < 29) c = 0xff303080;           // lid
                if (y >= 13 && y < 25 && x >= 3 && x < 29) c = 0xffb0b0b0;           // body
                if (y >= 15 && y < 17 && x >= 20 && x < 26) c = 0xff00a000;          // copy key
                if (y >= 19 && y < 21 && x >= 0 && x < 14) c = 0xffffffff;           // output sheet
                if (y >= 25 && y < 28 && (x == 5 || x == 6 || x == 25 || x == 26)) c = 0xff404040;  // feet
                if ((y == 13 || y == 24) && x >= 3 && x < 29) c = 0xff404040;
                px[y * 32 + x] = c;
            }
    }
};

}  // namespace

const ULONG *QmProgramIcon()
{
    static const Icon icon;
    return icon.px;
}
