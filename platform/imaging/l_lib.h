// The imaging library ("LEAD52"): bitmaps, rows, palettes, file formats and
// pixel operations.  Program code includes only this header.
//
// Conventions:
// - Every call returns LSUCCESS (1) or a negative LERR_* code, except
//   L_PutBitmapRow / L_GetBitmapRow (bytes moved, or a negative code) and
//   L_ConvertToDIB (a block or nullptr).
// - An IMGBITMAP holds a checked handle into the layer's pixel store, never a
//   pointer: a stale or copied-and-freed record fails with LERR_INVALID_BITMAP.
// - File options (L_SetExtFileOption / L_SetTIFFOption) belong to the calling
//   thread.  The resolution stays until set again; the page number is taken
//   by the next L_FileInfo, L_LoadFile or L_SaveBitmap of that thread.
//   Page 32000 makes L_FileInfo count pages and means page 1 to a load;
//   pages 2..31999 given to L_SaveBitmap append a page to a multipage file.
// - File names are OS/2 paths, turned into host paths by the resolver the
//   host installs (imaging/imaging_host.h).
#pragma once

#include "base/os2def.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef int32_t L_INT;
typedef uint32_t L_UINT;
typedef uint8_t L_UCHAR;
typedef uint32_t L_COLORREF;  // 0x00BBGGRR

// ---- results ---------------------------------------------------------------
enum : L_INT {
    LSUCCESS = 1,
    LERR_NO_MEMORY = -1,
    LERR_INVALID_BITMAP = -2,
    LERR_NO_MEMORY2 = -3,
    LERR_FILE_SEEK = -4,
    LERR_FILE_WRITE = -5,
    LERR_FILE_GONE = -6,
    LERR_FILE_READ = -7,
    LERR_INVALID_FILENAME = -8,
    LERR_INVALID_FORMAT = -9,
    LERR_FILE_NOT_FOUND = -10,
    LERR_INVALID_SIZE = -11,
    LERR_SUBTYPE_UNSUPPORTED = -12,
    LERR_INVALID_PARAMETER = -13,
    LERR_FILE_OPEN = -14,
    LERR_UNKNOWN_COMPRESSION = -15,
    LERR_FORMAT_NOT_AVAILABLE = -16,
    LERR_VGA_256_ONLY = -17,
    LERR_PRINTER = -18,
    LERR_CRC = -19,
    LERR_INVALID_QFACTOR = -21,
    LERR_TARGA_NOT_INSTALLED = -22,
    LERR_INVALID_COMPRESSION = -23,
    LERR_INVALID_X_ORIGIN = -24,
    LERR_INVALID_Y_ORIGIN = -25,
    LERR_INVALID_VIDEO_MODE = -26,
    LERR_INVALID_BITS = -27,
    LERR_INVALID_WINDOW_SIZE = -28,
    LERR_USER_ABORT = -29,
};

// ---- format numbers --------------------------------------------------------
enum : L_INT {
    LFMT_PCX = 1,          // one page PCX; appended pages make it a DCX
    LFMT_GIF = 2,          // load only
    LFMT_TIF = 3,          // uncompressed (PackBits with LTIFF_PACKBITS)
    LFMT_TGA = 4,
    LFMT_CMP = 5,          // not available
    LFMT_BMP = 6,          // Windows BMP
    LFMT_JFIF = 10,        // JPEG 4:4:4
    LFMT_JTIF = 11,        // JPEG-in-TIFF 4:4:4
    LFMT_OS2 = 14,         // OS/2 1.x BMP
    LFMT_WMF = 15,         // not available
    LFMT_EPS = 16,
    LFMT_TIFLZW = 17,
    LFMT_LEAD1JFIF = 21,   // JPEG, chroma 2x2 subsampled
    LFMT_LEAD1JTIF = 22,
    LFMT_LEAD2JFIF = 23,   // JPEG, chroma 2x1 subsampled
    LFMT_LEAD2JTIF = 24,
    LFMT_CCITT = 25,       // TIFF, CCITT modified Huffman
    LFMT_LEAD1BIT = 26,    // not available
    LFMT_CCITT_G3_1D = 27, // TIFF
    LFMT_CCITT_G3_2D = 28,
    LFMT_CCITT_G4 = 29,
    LFMT_CALS = 50,
    LFMT_MAC = 51,
    LFMT_IMG = 52,         // not available
    LFMT_MSP = 53,         // not available
    LFMT_WPG = 54,         // load only
    LFMT_RAS = 55,
    LFMT_PCT = 56,
    LFMT_FAX_G3_1D = 66,   // headerless raw fax data (load-info callback)
    LFMT_FAX_G3_2D = 67,
    LFMT_FAX_G4 = 68,
    LFMT_WFX_G3 = 69,      // not available
    LFMT_WFX_G4 = 70,      // not available
    LFMT_ICA_G4 = 73,      // IOCA G4 in a MO:DCA document
    LFMT_OS2_2 = 74,       // OS/2 2.x BMP: the page file format
    LFMT_PNG = 75,
    LFMT_PSD = 76,
    LFMT_RAWICA_G4 = 79,   // IOCA G4 image segment
    LFMT_OTHER = 98,       // read through the general decoder (load only)
};

// ---- records ---------------------------------------------------------------
#pragma pack(push, 1)

typedef struct _L_RGBQUAD {
    L_UCHAR rgbBlue;
    L_UCHAR rgbGreen;
    L_UCHAR rgbRed;
    L_UCHAR rgbReserved;
} L_RGBQUAD;

// Flags byte 76 / 77 of IMGBITMAP.
#define BMF_ALLOCATED 0x01u
#define BMF_INTERLACED 0x80u
#define BMF2_GRAY 0x01u
#define BMF2_VIEWER16 0x80u

typedef struct _IMGBITMAP {
    ULONG ulSignature;        // 0: 'QMBM' once initialised
    BYTE abReserved1[40];
    LONG lWidth;              // 44
    LONG lHeight;             // 48
    LONG lBitsPerPixel;       // 52
    LONG lBytesPerLine;       // 56: row stride (4-byte aligned)
    LONG lOrder;              // 60: 0 RGB, 1 BGR (24/32-bit pixel byte order)
    LONG lViewPerspective;    // 64: 0 = top-down rows
    LONG lXResolution;        // 68
    LONG lYResolution;        // 72
    BYTE bFlags;              // 76: BMF_*
    BYTE bFlags2;             // 77: BMF2_*
    BYTE abReserved2[2];
    ULONG hPixels;            // 80: handle into the pixel store, 0 = none
    LONG lColors;             // 84: palette entries
    BYTE abReserved3[1104];
    LONG lDitheringMethod;    // 1192
    BYTE abReserved4[84];
} IMGBITMAP;

typedef struct _IMGFILEINFO {
    BYTE bFormat;             // 0
    CHAR szName[15];          // 1: file name, 8.3
    LONG lWidth;              // 16
    LONG lHeight;             // 20
    LONG lBitsPerPixel;       // 24
    LONG lSizeDisk;           // 28
    LONG lSizeMem;            // 32
    CHAR szCompression[28];   // 36
    LONG lTotalPages;         // 64
    LONG lXResolution;        // 68
    LONG lYResolution;        // 72
    LONG lFormat;             // 76: full format number
    LONG lReserved;           // 80
    LONG lHeaderSize;         // 84
} IMGFILEINFO;

// Raw-file description, filled by the load-info callback.
#define LOADINFO_TOPLEFT 0x01
#define LOADINFO_RGB 0x02
#define LOADINFO_WHITEONBLACK 0x04
#define LOADINFO_LSB 0x08

typedef struct _IMGLOADINFO {
    LONG lFormat;
    LONG lWidth;
    LONG lHeight;
    LONG lBitsPerPixel;
    LONG lXResolution;
    LONG lYResolution;
    LONG lOffset;
    LONG lFlags;
} IMGLOADINFO;

// lTiffCompression values for format LFMT_TIF.
#define LTIFF_DEFAULT 0
#define LTIFF_PACKBITS 1

typedef struct _IMGFILEOPTIONS {
    LONG lXResolution;        // 0: resolution of new bitmaps (dpi)
    LONG lYResolution;        // 4
    LONG alReserved1[2];      // 8
    LONG lPageNumber;         // 16
    LONG lTiffCompression;    // 20: LTIFF_*
    BYTE abReserved2[480];
} IMGFILEOPTIONS;

typedef struct _IMGVERSION {
    CHAR szProduct[60];       // 0
    LONG fProfessional;       // 60
    LONG lMajor;              // 64
    LONG lMinor;              // 68
    CHAR szDate[16];          // 72
    CHAR szTime[16];          // 88
} IMGVERSION;

#pragma pack(pop)

static_assert(sizeof(IMGBITMAP) == 1280);
static_assert(offsetof(IMGBITMAP, lWidth) == 44);
static_assert(offsetof(IMGBITMAP, lHeight) == 48);
static_assert(offsetof(IMGBITMAP, lBitsPerPixel) == 52);
static_assert(offsetof(IMGBITMAP, bFlags) == 76);
static_assert(offsetof(IMGBITMAP, bFlags2) == 77);
static_assert(offsetof(IMGBITMAP, lDitheringMethod) == 1192);
static_assert(sizeof(IMGFILEINFO) == 88);
static_assert(offsetof(IMGFILEINFO, szName) == 1);
static_assert(offsetof(IMGFILEINFO, lWidth) == 16);
static_assert(offsetof(IMGFILEINFO, lSizeMem) == 32);
static_assert(offsetof(IMGFILEINFO, szCompression) == 36);
static_assert(offsetof(IMGFILEINFO, lTotalPages) == 64);
static_assert(offsetof(IMGFILEINFO, lXResolution) == 68);
static_assert(offsetof(IMGFILEINFO, lHeaderSize) == 84);
static_assert(sizeof(IMGLOADINFO) == 32);
static_assert(offsetof(IMGLOADINFO, lOffset) == 24);
static_assert(sizeof(IMGFILEOPTIONS) == 504);
static_assert(offsetof(IMGFILEOPTIONS, lPageNumber) == 16);
static_assert(sizeof(IMGVERSION) == 104);
static_assert(offsetof(IMGVERSION, fProfessional) == 60);
static_assert(offsetof(IMGVERSION, szDate) == 72);
static_assert(offsetof(IMGVERSION, szTime) == 88);

#define PAGE_QUERY_COUNT 32000

// L_CreateBitmap memory types and L_LoadFile flags.
#define TYPE_CONV 1
#define ORDER_RGB 0
#define ORDER_BGR 1
#define LOADFILE_ALLOCATE 0x0001u
#define LOADFILE_STORE 0x0002u

// Row callback of L_LoadFile: a band of rows in the bitmap's own row layout
// (lBytesPerLine apart), top-down and in order.  Return 1 to go on.
typedef L_INT (*LOADFILECALLBACK)(IMGBITMAP *pBitmap, L_UCHAR *pRows, L_INT cRows, void *pUserData);
// Asked to describe a file no decoder recognises; 1 with *pInfo filled, or
// a negative code (LERR_INVALID_FORMAT) to refuse.
typedef L_INT (*LOADINFOCALLBACK)(const char *pszFile, IMGLOADINFO *pInfo);

// ---- library ---------------------------------------------------------------
L_INT L_InitLib(HAB hab);
L_INT L_VersionInfo(IMGVERSION *pVersion);

// ---- bitmaps ---------------------------------------------------------------
L_INT L_InitBitmap(IMGBITMAP *pBitmap, L_INT nWidth, L_INT nHeight, L_INT nBitsPerPixel);
L_INT L_CreateBitmap(IMGBITMAP *pBitmap, L_INT nMemoryType, L_INT nWidth, L_INT nHeight,
                     L_INT nBitsPerPixel, L_INT nOrder, const L_RGBQUAD *pPalette,
                     L_INT nViewPerspective);
L_INT L_FreeBitmap(IMGBITMAP *pBitmap);
L_INT L_CopyBitmap(IMGBITMAP *pDst, const IMGBITMAP *pSrc);
L_INT L_AccessBitmap(IMGBITMAP *pBitmap);
L_INT L_ReleaseBitmap(IMGBITMAP *pBitmap);
// Rows are (width × bits + 7) / 8 bytes; a longer count is cut to the row.
L_INT L_PutBitmapRow(IMGBITMAP *pBitmap, const L_UCHAR *pBuffer, L_INT nRow, L_INT nBytes);
L_INT L_GetBitmapRow(const IMGBITMAP *pBitmap, L_UCHAR *pBuffer, L_INT nRow, L_INT nBytes);
// nCol in pixels; must start on a byte for depths below 8.
L_INT L_PutBitmapRowCol(IMGBITMAP *pBitmap, const L_UCHAR *pBuffer, L_INT nRow, L_INT nCol, L_INT nBytes);
L_INT L_GetBitmapRowCol(const IMGBITMAP *pBitmap, L_UCHAR *pBuffer, L_INT nRow, L_INT nCol, L_INT nBytes);
L_INT L_PutBitmapColors(IMGBITMAP *pBitmap, L_INT nIndex, L_INT nCount, const L_RGBQUAD *pColors);
L_INT L_GetBitmapColors(const IMGBITMAP *pBitmap, L_INT nIndex, L_INT nCount, L_RGBQUAD *pColors);
L_INT L_FillBitmap(IMGBITMAP *pBitmap, L_COLORREF crFill);

// A packed OS/2 2.x DIB: 64-byte BITMAPINFOHEADER2, RGB2 colour table,
// bottom-up pels.  Free with L_FreeMem.
void *L_ConvertToDIB(const IMGBITMAP *pBitmap);
L_INT L_FreeMem(void *pMem);

// ---- files -----------------------------------------------------------------
L_INT L_SetExtFileOption(const IMGFILEOPTIONS *pOptions);
L_INT L_SetTIFFOption(const IMGFILEOPTIONS *pOptions);
L_INT L_GetExtFileOption(IMGFILEOPTIONS *pOptions);
// nBitsPerPixel 0 = the bitmap's; a depth the format lacks is raised to the
// next one it holds.  nQuality: JPEG formats 2 (best) .. 255 (smallest).
L_INT L_SaveBitmap(const char *pszFile, IMGBITMAP *pBitmap, L_INT nFormat, L_INT nBitsPerPixel,
                   L_INT nQuality);
L_INT L_FileInfo(const char *pszFile, IMGFILEINFO *pInfo);
// nBitsPerPixel 0 = the file's own depth; nOrder ORDER_RGB / ORDER_BGR.
L_INT L_LoadFile(const char *pszFile, IMGBITMAP *pBitmap, L_INT nBitsPerPixel, L_INT nOrder,
                 L_UINT uFlags, LOADFILECALLBACK pfnCallback, void *pUserData);
L_INT L_SetLoadInfoCallback(LOADINFOCALLBACK pfnCallback);

// ---- pixel operations ------------------------------------------------------
L_INT L_FlipBitmap(IMGBITMAP *pBitmap);       // top <-> bottom
L_INT L_ReverseBitmap(IMGBITMAP *pBitmap);    // left <-> right
L_INT L_InvertBitmap(IMGBITMAP *pBitmap);
// Whole degrees, clockwise positive; multiples of 90 move whole pixels.
// Other angles take the nearest pixel.  fResize gives the bitmap the size
// of the whole turned image; without it the bitmap keeps its size, the
// turned image centred on it, and the uncovered area is white.
L_INT L_RotateBitmap(IMGBITMAP *pBitmap, L_INT nAngle, L_INT fResize);
L_INT L_GrayScaleBitmap(IMGBITMAP *pBitmap);  // 8-bit grey, sets BMF2_GRAY

// Every operation below checks its parameters and gets the memory it needs
// before it changes a pixel: on failure the bitmap is as it was.
// Sizes, depth and palette are read back from the record after the call.
// Hundredths of a degree, -4500..4500; the bitmap grows by the lean.
L_INT L_ShearBitmap(IMGBITMAP *pBitmap, L_INT nAngle, L_INT fHorizontal, L_COLORREF crFill);
L_INT L_SizeBitmap(IMGBITMAP *pBitmap, L_INT nWidth, L_INT nHeight);      // pixel replication
L_INT L_ResampleBitmap(IMGBITMAP *pBitmap, L_INT nWidth, L_INT nHeight);  // interpolated
// Neighbourhood operations run on 8-bit grey for grey images, else on 24 or
// 32 bits (colour palettes become 24 bits).
L_INT L_PosterizeBitmap(IMGBITMAP *pBitmap, L_INT nLevels);
L_INT L_MosaicBitmap(IMGBITMAP *pBitmap, L_INT nSize);
L_INT L_AverageFilterBitmap(IMGBITMAP *pBitmap, L_INT nSize);
L_INT L_MedianFilterBitmap(IMGBITMAP *pBitmap, L_INT nSize);
L_INT L_SharpenBitmap(IMGBITMAP *pBitmap, L_INT nChange);          // -1000..1000
L_INT L_AddBitmapNoise(IMGBITMAP *pBitmap, L_INT nRange, L_INT nChannel);  // 0..1000; 0 all, 1 R, 2 G, 3 B
// Filters 0..7 emboss N..NW, 8..15 gradient N..NW, 16..21 Laplacian 1, 2,
// 3, diagonal, horizontal, vertical, 22/23 Sobel, 24/25 Prewitt H/V, 26..28
// shift and difference D/H/V, 29..32 line segment H, V, left-right, right-left.
L_INT L_SpatialFilterBitmap(IMGBITMAP *pBitmap, L_INT nFilter);
// Flags 0 tiles the underlay, 1 stretches it; it is multiplied in.
L_INT L_UnderlayBitmap(IMGBITMAP *pBitmap, IMGBITMAP *pUnderlay, L_UINT uFlags);
// Codes 0x000 copy, 0x100 and, 0x200 or, 0x300 add, 0x400 subtract, 0x500
// exclusive or, 0x600 average.
L_INT L_CombineBitmap(IMGBITMAP *pDst, L_INT nLeft, L_INT nTop, L_INT nWidth, L_INT nHeight, IMGBITMAP *pSrc,
                      L_INT nSrcLeft, L_INT nSrcTop, L_UINT uFlags);
L_INT L_HalfToneBitmap(IMGBITMAP *pBitmap, L_INT nType);  // 1 bit; 0 print screen, 1 view dither
L_INT L_ChangeBitmapIntensity(IMGBITMAP *pBitmap, L_INT nChange);  // -1000..1000
L_INT L_ChangeBitmapContrast(IMGBITMAP *pBitmap, L_INT nChange);
L_INT L_ChangeBitmapHue(IMGBITMAP *pBitmap, L_INT nAngle);         // degrees
L_INT L_ChangeBitmapSaturation(IMGBITMAP *pBitmap, L_INT nChange);
L_INT L_GammaCorrectBitmap(IMGBITMAP *pBitmap, L_INT nGamma);      // 1/100ths, 1..500
L_INT L_HistoContrastBitmap(IMGBITMAP *pBitmap, L_INT nChange);
L_INT L_HistoEqualizeBitmap(IMGBITMAP *pBitmap);
L_INT L_StretchBitmapIntensity(IMGBITMAP *pBitmap);
L_INT L_IntensityDetectBitmap(IMGBITMAP *pBitmap, L_INT nLow, L_INT nHigh);
// Depth 1/4/8 (flags 1 fixed palette, 2 optimised, 2|8 optimised holding the
// 16 system colours; pPalette, when given, is used instead) with the
// source's lDitheringMethod (0 none, 1 Floyd-Steinberg, 2 Stucki, 3 Burkes,
// 4 Sierra, 5 Stevenson-Arce, 6 Jarvis; towards a palette of greys the grey
// level is diffused); or 16/24/32 (flags 4 BGR, else RGB).
// pDst may be pSrc.
L_INT L_ColorResBitmap(IMGBITMAP *pSrc, IMGBITMAP *pDst, L_INT nBitsPerPixel, L_UINT uFlags, const L_RGBQUAD *pPalette,
                       L_INT nColors, void *pfnCallback, void *pUserData);

// The host registers this table as module "LEAD52".
namespace imaging {
const std::vector<std::pair<std::string, void (*)()>> &ExportTable();
}
