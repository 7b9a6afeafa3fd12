// The viewer's menu bar and its two dialogs of this file.
#include "resources/viewer_res.h"

namespace {

// Stands in the colour and font slot of a dialog or control that sets none of its own: three
// colours marked as not set and a null last field.
#define NOPP {PMRES_NOCOLOR, PMRES_NOCOLOR, PMRES_NOCOLOR, nullptr}
#define NOCTL {0, 0, 0}
// Given to caption texts and to submenus without an id of their own. Siblings can share it, as all
// six entries of aSpatial do, so a lookup by 0xffff can't tell them apart; an entry needs a real
// id before code can enable, check or find it.
#define NOID 0xffff
// The fields of the menu macros run text, id, style, attributes, submenu, submenu count. A
// separator has only its style; its id is 0, so the three in aFile share that as well.
#define SEP {nullptr, 0, MIS_SEPARATOR, 0, nullptr, 0}
#define ITEM(text, id) {text, id, 0, 0, nullptr, 0}
// The item starts greyed and stays so until code clears MIA_DISABLED on the loaded menu, which it
// can do by id.
#define OFF(text, id) {text, id, 0, MIA_DISABLED, nullptr, 0}
// PMRES_COUNT is applied to the array itself, so a submenu's table must be complete above the
// table that names it. Hence the order here: innermost menus first, aBar last.
#define SUB(text, id, a) {text, id, 0, 0, a, PMRES_COUNT(a)}
#define PB (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define ACB (WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX)
#define ST (WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER)
// ES_MARGIN draws its margin around the field, beyond the rectangle in the table, so neighbours
// need room: fields 8 units high on rows 12 apart leave 4 between them.
#define EF (WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL)
// FCF_DLGBORDER gives a border that can't be dragged to a new size, which the fixed control
// coordinates rely on.
#define FRAME (FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER)

// A tilde marks the mnemonic letter of a text. The eight used here (o, s, t, v, l, f, p, q) all
// differ, so each key picks one item.
const PMRES_MENUITEM aFile[] = {
    ITEM("~Open...", 321), OFF("~Save As...", 322), SEP, ITEM("Cap~ture Screen", 327), ITEM("Pre~view Scan", 313),
    ITEM("Fina~l Scan", 314), SEP, ITEM("~Fax", 324), ITEM("~Print", 325), SEP, ITEM("~Quit Viewer", 326),
};
// Copy starts disabled, while Paste and Clear can be chosen from the start.
const PMRES_MENUITEM aEdit[] = {
    OFF("~Copy to Clipboard", 331), ITEM("~Paste from Clipboard", 332), ITEM("C~lear Image", 335),
};
// The id less 340 is the zoom factor: 342 is 2x and 348 is 8x. A new factor should keep to that
// step.
const PMRES_MENUITEM aZoomIn[] = {
    ITEM("~2x", 342), ITEM("~3x", 343), ITEM("~4x", 344), ITEM("~5x", 345), ITEM("~6x", 346), ITEM("~7x", 347), ITEM("~8x", 348),
};
// Here the id less 1348 is the divisor: 1350 is 1/2x and 1356 is 1/8x. The run lies apart from the
// zoom-in ids, so the two can't be tested as one range.
const PMRES_MENUITEM aZoomOut[] = {
    ITEM("1/~2x", 1350), ITEM("1/~3x", 1351), ITEM("1/~4x", 1352), ITEM("1/~5x", 1353),
    ITEM("1/~6x", 1354), ITEM("1/~7x", 1355), ITEM("1/~8x", 1356),
};
// The tab moves the + or - into the column where menus show shortcut keys. It is display text and
// binds no key by itself.
const PMRES_MENUITEM aView[] = {
    ITEM("~Normal", 341), SUB("Zoom ~In\t+", 333, aZoomIn), SUB("Zoom ~Out\t-", 334, aZoomOut),
    ITEM("~Fit Image to Window", 349), ITEM("Snap ~Window To Image", 350),
};

// The ids skip 622: West is 621 and North-West 623. Counting directions as id less 615 gives 6 for
// West but 8, not 7, for North-West.
const PMRES_MENUITEM aEmboss[] = {
    ITEM("~North", 615), ITEM("N~orth-East", 616), ITEM("~East", 617), ITEM("So~uth-East", 618),
    ITEM("~South", 619), ITEM("Sou~th-West", 620), ITEM("~West", 621), ITEM("No~rth-West", 623),
};
// Menu order is not id order. A test for 609 to 625 would also take in the Emboss directions and
// would miss Add Noise, which is 221.
const PMRES_MENUITEM aEffects[] = {
    ITEM("~Posterize...", 609), ITEM("~Mosaic...", 610), ITEM("~Average Filter...", 611), ITEM("Me~dian Filter...", 612),
    ITEM("~Sharpness...", 613), ITEM("Despec~kle", 614), ITEM("Add ~Noise...", 221), SUB("E~mboss", NOID, aEmboss),
    ITEM("~Underlay...", 624), ITEM("~Edge Enhance", 625),
};
// Same eight directions in the same order as aEmboss, but without a gap: id less 626 runs from 0
// for North to 7 for North-West.
const PMRES_MENUITEM aGradient[] = {
    ITEM("~North", 626), ITEM("N~orth-East", 627), ITEM("~East", 628), ITEM("So~uth-East", 629),
    ITEM("~South", 630), ITEM("Sou~th-West", 631), ITEM("~West", 632), ITEM("No~rth-West", 633),
};
const PMRES_MENUITEM aLaplacian[] = {
    ITEM("Filter ~1", 634), ITEM("Filter ~2", 635), ITEM("Filter ~3", 636), ITEM("~Diagonal", 637),
    ITEM("~Horizontal", 638), ITEM("~Vertical", 639),
};
const PMRES_MENUITEM aSobel[] = {ITEM("~Horizontal", 640), ITEM("~Vertical", 641)};
const PMRES_MENUITEM aPrewitt[] = {ITEM("~Horizontal", 642), ITEM("~Vertical", 643)};
const PMRES_MENUITEM aShiftDiff[] = {ITEM("~Diagonal", 644), ITEM("~Horizontal", 645), ITEM("~Vertical", 646)};
const PMRES_MENUITEM aLineSeg[] = {
    ITEM("~Horizontal", 647), ITEM("~Vertical", 648), ITEM("~Left To Right", 649), ITEM("~Right To Left", 650),
};
const PMRES_MENUITEM aSpatial[] = {
    SUB("~Gradient", NOID, aGradient), SUB("~Laplacian", NOID, aLaplacian), SUB("S~obel Filter", NOID, aSobel),
    SUB("~Prewitt Filter", NOID, aPrewitt), SUB("S~hift and Difference", NOID, aShiftDiff),
    SUB("L~ine Segment", NOID, aLineSeg),
};
const PMRES_MENUITEM aErosion[] = {ITEM("~Omni", 651), ITEM("~Horizontal", 652), ITEM("~Vertical", 653), ITEM("~Diagonal", 654)};
const PMRES_MENUITEM aDilation[] = {ITEM("~Omni", 655), ITEM("~Horizontal", 656), ITEM("~Vertical", 657), ITEM("~Diagonal", 658)};
const PMRES_MENUITEM aBinary[] = {SUB("~Erosion", NOID, aErosion), SUB("~Dilation", NOID, aDilation)};
// The three submenus have ids of their own (225, 226, 224), so each can be enabled or given help
// as a whole, unlike the NOID submenus nested in them.
const PMRES_MENUITEM aImage[] = {
    ITEM("Image ~Information...", 601), ITEM("~Flip", 602), ITEM("Re~verse", 603), ITEM("~Rotate...", 604),
    ITEM("~Shear...", 605), ITEM("~Deskew", 606), ITEM("Resi~ze...", 607), ITEM("Res~ample...", 608),
    SUB("~Effects", 225, aEffects), SUB("~Spatial Filters", 226, aSpatial), SUB("~Binary Filters", 224, aBinary),
};
const PMRES_MENUITEM aHalftone[] = {ITEM("~View", 789), ITEM("~Print", 790)};
const PMRES_MENUITEM aFill[] = {
    ITEM("Blac~k", 802), ITEM("~White", 803), ITEM("~Red", 804), ITEM("~Green", 805),
    ITEM("~Blue", 806), ITEM("~Cyan", 807), ITEM("~Magenta", 808), ITEM("~Yellow", 809),
};
// Ids 789 and 790 belong to the Halftone submenu and 791 to 801 to the items beside it;
// Histo-Contrast, 227, stands outside that run.
const PMRES_MENUITEM aColor[] = {
    SUB("~Halftone", 1482, aHalftone), ITEM("~Grayscale", 791), ITEM("Color ~Resolution...", 792), ITEM("~Invert", 793),
    ITEM("~Intensity...", 794), ITEM("~Contrast...", 795), ITEM("H~ue...", 796), ITEM("~Saturation...", 797),
    ITEM("Histogram E~qualize", 798), ITEM("S~tretch Intensity", 799), ITEM("G~amma Correct...", 800),
    ITEM("Intensity ~Detect...", 801), ITEM("Histo-Co~ntrast...", 227), SUB("~Fill", NOID, aFill),
};
// The three choices are 810, 811 and 222, so moving a check mark between them can't be done by
// looping over a range. No table here sets a check mark; the current choice has to be shown by
// code at run time.
const PMRES_MENUITEM aDither[] = {ITEM("~Ordered", 810), ITEM("~Error Diffusion", 811), ITEM("~None", 222)};
const PMRES_MENUITEM aBitonal[] = {ITEM("~Normal", 812), ITEM("~Favor Black", 813), ITEM("~Scale To Gray", 814)};
const PMRES_MENUITEM aLoading[] = {ITEM("~BGR Video Order", 815), ITEM("~Paint During Load", 816)};
const PMRES_MENUITEM aSettings[] = {
    SUB("Dithering", 445, aDither), SUB("~Bitonal Scaling", NOID, aBitonal), SUB("~Loading", NOID, aLoading),
    ITEM("~Indexed Paint", 223),
};
// View, Image and Color are written out because SUB leaves the attributes 0 and these must start
// disabled. Back and Next are plain items on the bar itself, without a submenu, and start disabled
// too.
const PMRES_MENUITEM aBar[] = {
    SUB("~File", 319, aFile),
    SUB("~Edit", 330, aEdit),
    {"~View", 340, 0, MIA_DISABLED, aView, PMRES_COUNT(aView)},
    {"~Image", 440, 0, MIA_DISABLED, aImage, PMRES_COUNT(aImage)},
    {"~Color", 1480, 0, MIA_DISABLED, aColor, PMRES_COUNT(aColor)},
    SUB("~Settings", NOID, aSettings),
    OFF("~Back...", 360),
    OFF("~Next...", 361),
};

// PM measures y upwards from the bottom edge, so the first row is the highest. Captions fill x 8
// to 78 and values 80 to 190 of a width of 200. Value ids follow the rows: y is 130 less 10 for
// each id past 5801, so 5805 sits at 90, beside Bits Per Pixel. A new row has to shift both
// columns.
const PMRES_DLGITEM aFileInfoItems[] = {
    {WC_STATIC, "Filename:", NOID, 8, 130, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Format:", NOID, 8, 120, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Width:", NOID, 8, 110, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Height:", NOID, 8, 100, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Bits Per Pixel:", NOID, 8, 90, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Size On Disk:", NOID, 8, 80, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Size In Memory:", NOID, 8, 70, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Compression:", NOID, 8, 60, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Total Pages:", NOID, 8, 50, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Resolution:", NOID, 8, 40, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Aspect Ratio:", NOID, 8, 30, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "Header Size:", NOID, 8, 20, 70, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "XXXXXXXX.XXX", 5801, 80, 130, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5802, 80, 120, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5803, 80, 110, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5804, 80, 100, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5805, 80, 90, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5806, 80, 80, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5807, 80, 70, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5808, 80, 60, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5809, 80, 50, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5810, 80, 40, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5811, 80, 30, 110, 8, ST, NOPP, NOCTL},
    {WC_STATIC, "", 5812, 80, 20, 110, 8, ST, NOPP, NOCTL},
    {WC_BUTTON, "OK", 1, 80, 3, 40, 14, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
};

// Ids 5803 to 5805 mean width, height and bits per pixel as in aFileInfoItems, but name entry
// fields here and static texts there. The fields are listed down the left column and then down the
// right, which is the order Tab follows. Ids 1 and 2 are PM's DID_OK and DID_CANCEL, so Enter and
// Esc reach these buttons.
const PMRES_DLGITEM aUnknownFileItems[] = {
    {WC_STATIC, "Format", NOID, 8, 118, 120, 8, ST, NOPP, NOCTL},
    {WC_LISTBOX, nullptr, 561, 8, 84, 120, 32, WS_VISIBLE | WS_TABSTOP | WS_GROUP, NOPP, NOCTL},
    {WC_STATIC, "Width:", NOID, 8, 68, 34, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 5803, 44, 68, 40, 8, EF, NOPP, NOCTL},
    {WC_STATIC, "Height:", NOID, 8, 56, 34, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 5804, 44, 56, 40, 8, EF, NOPP, NOCTL},
    {WC_STATIC, "BPP:", NOID, 8, 44, 34, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 5805, 44, 44, 40, 8, EF, NOPP, NOCTL},
    {WC_STATIC, "X Res:", NOID, 94, 68, 30, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 563, 126, 68, 40, 8, EF, NOPP, NOCTL},
    {WC_STATIC, "Y Res:", NOID, 94, 56, 30, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 564, 126, 56, 40, 8, EF, NOPP, NOCTL},
    {WC_STATIC, "Offset:", NOID, 94, 44, 30, 8, ST, NOPP, NOCTL},
    {WC_ENTRYFIELD, nullptr, 562, 126, 44, 40, 8, EF, NOPP, NOCTL},
    {WC_BUTTON, "Top Left ", 565, 8, 28, 50, 10, ACB | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "RGB", 566, 60, 28, 40, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "White on Black", 567, 102, 28, 70, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "LSB", 568, 8, 18, 40, 10, ACB, NOPP, NOCTL},
    {WC_BUTTON, "OK", 1, 40, 3, 40, 13, PB | BS_DEFAULT | WS_GROUP, NOPP, NOCTL},
    {WC_BUTTON, "Cancel", 2, 90, 3, 40, 13, PB, NOPP, NOCTL},
};

}  // namespace

// A const at namespace scope is private to its file unless an extern declaration comes first, so
// the tables meant for other files stand outside the unnamed namespace and depend on the include
// at the top.
const PMRES_MENU menuViewer = {ID_VIEWER, aBar, PMRES_COUNT(aBar)};
// The top row ends at 138 of 156 units, which leaves 18 for the title bar; a row added above it
// needs a taller dialog.
const PMRES_DIALOG dlgFileInfo = {DLG_FILEINFO, FRAME, "File Information", 60, 40, 200, 156, "8.Helv", TRUE, NOPP,
                                  aFileInfoItems, PMRES_COUNT(aFileInfoItems)};
// The highest text ends at 126 of 142 units, leaving 16 for the title bar.
const PMRES_DIALOG dlgUnknownFile = {DLG_UNKNOWNFILE, FRAME, "Unknown File Info", 60, 40, 180, 142, "8.Helv", TRUE,
                                     NOPP, aUnknownFileItems, PMRES_COUNT(aUnknownFileItems)};

// Subtable 2506: the viewer's menu items, each with its own panel (the
// items of a family, as the zoom factors or the emboss directions, share one).
const PMRES_HELPSUBITEM aViewerHelpItems[] = {
    {319, 21001}, {321, 21002}, {313, 21003}, {314, 21004}, {326, 21005}, {340, 21006}, {349, 21007},
    {350, 21008}, {360, 21009}, {361, 21010}, {440, 21011}, {601, 21012},
    {322, 21013}, {327, 21014}, {324, 21015}, {325, 21016},
    {330, 21017}, {331, 21018}, {332, 21019}, {335, 21020},
    {341, 21021}, {333, 21022}, {342, 21022}, {343, 21022}, {344, 21022}, {345, 21022}, {346, 21022}, {347, 21022},
    {348, 21022}, {334, 21023}, {1350, 21023}, {1351, 21023}, {1352, 21023}, {1353, 21023}, {1354, 21023},
    {1355, 21023}, {1356, 21023},
    {602, 21024}, {603, 21025}, {604, 21026}, {605, 21027}, {606, 21028}, {607, 21029}, {608, 21030},
    {225, 21031}, {609, 21032}, {610, 21033}, {611, 21034}, {612, 21035}, {613, 21036}, {614, 21037}, {221, 21038},
    {615, 21039}, {616, 21039}, {617, 21039}, {618, 21039}, {619, 21039}, {620, 21039}, {621, 21039}, {623, 21039},
    {624, 21040}, {625, 21041},
    {226, 21042}, {626, 21043}, {627, 21043}, {628, 21043}, {629, 21043}, {630, 21043}, {631, 21043}, {632, 21043},
    {633, 21043}, {634, 21044}, {635, 21044}, {636, 21044}, {637, 21044}, {638, 21044}, {639, 21044},
    {640, 21045}, {641, 21045}, {642, 21046}, {643, 21046}, {644, 21047}, {645, 21047}, {646, 21047},
    {647, 21048}, {648, 21048}, {649, 21048}, {650, 21048},
    {224, 21049}, {651, 21050}, {652, 21050}, {653, 21050}, {654, 21050},
    {655, 21051}, {656, 21051}, {657, 21051}, {658, 21051},
    {1480, 21052}, {1482, 21053}, {789, 21053}, {790, 21053}, {791, 21054}, {792, 21055}, {793, 21056},
    {794, 21057}, {795, 21058}, {796, 21059}, {797, 21060}, {798, 21061}, {799, 21062}, {800, 21063},
    {801, 21064}, {227, 21065}, {802, 21066}, {803, 21066}, {804, 21066}, {805, 21066}, {806, 21066},
    {807, 21066}, {808, 21066}, {809, 21066},
    {445, 21067}, {810, 21067}, {811, 21067}, {222, 21067}, {812, 21068}, {813, 21068}, {814, 21068},
    {815, 21069}, {816, 21070}, {223, 21071},
};
// The count is taken here, where the array's size is known. Every menu id above other than NOID
// has an entry in the table, so a new menu item needs one as well.
const ULONG cViewerHelpItems = PMRES_COUNT(aViewerHelpItems);
