// Templates of the settings panel (116), the About box (10000) and the
// imaging library's version dialog (102), and the library's error texts.
#pragma once

#include "pm/resource.h"

extern const PMRES_DIALOG dlgSettingsPanel;
extern const PMRES_DIALOG dlgAbout;
extern const PMRES_DIALOG dlgLeadVersion;

// The imaging library's error texts: string id 65536 + the result code.
#define QM_LEADERROR_STRINGS \
    {65535, "Not enough memory available"}, \
    {65534, "Invalid bitmap handle"}, \
    {65533, "Not enough memory available"}, \
    {65532, "Error seeking to position"}, \
    {65531, "Error writing file"}, \
    {65530, "File not present - abort"}, \
    {65529, "Error reading file"}, \
    {65528, "Invalid filename specified"}, \
    {65527, "Invalid file format"}, \
    {65526, "File not found"}, \
    {65525, "Invalid width/height"}, \
    {65524, "Image format sub-type not supported"}, \
    {65523, "Invalid parameter passed"}, \
    {65522, "Not able to open file"}, \
    {65521, "Unknown compression format"}, \
    {65520, "Not available for this file format"}, \
    {65519, "VGA card only supports 256 colors (8 bit)"}, \
    {65518, "Printer error"}, \
    {65517, "Data CRC check error"}, \
    {65515, "Invalid QFactor specified"}, \
    {65514, "TARGA not installed"}, \
    {65513, "Invalid compression format"}, \
    {65512, "X origin specified invalid"}, \
    {65511, "Y origin specified invalid"}, \
    {65510, "Invalid video mode"}, \
    {65509, "Invalid bits/pixel"}, \
    {65508, "Invalid window size"}, \
    {65507, "Escape key pressed"}
