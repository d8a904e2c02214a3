// The pictures of the musicdisk: the device front, the paper sheet, the
// controls' looks, the knob dots and the window icon.
#pragma once

#include <string>

#include "raster.h"

namespace art {

inline constexpr int kFrameRows = 268;
inline constexpr int kFrameCols = 421;
inline constexpr int kPanelCols = 288;

// Where the controls sit on the front (rows, columns of the window).
struct ButtonSpot {
    int row, col, rows, cols;
};
inline constexpr ButtonSpot kButtonSpots[7] = {
    {237, 280, 13, 18}, {237, 314, 13, 15}, {237, 344, 13, 18}, {228, 374, 28, 28},
    {174, 384, 26, 26}, {218, 20, 48, 16},  {174, 10, 26, 26},
};

// Exact alpha patterns of the small looks.
inline constexpr int kArrowRows = 11, kArrowCols = 7;
inline constexpr unsigned char kArrowUpAlpha[kArrowRows][kArrowCols] = {
    {0, 0, 0, 128, 0, 0, 0},     {0, 0, 0, 255, 0, 0, 0},       {0, 0, 128, 255, 128, 0, 0},
    {0, 0, 255, 255, 255, 0, 0}, {0, 128, 255, 255, 255, 128, 0}, {0, 255, 255, 255, 255, 255, 0},
    {0, 0, 0, 255, 0, 0, 0},     {0, 0, 0, 255, 0, 0, 0},       {0, 0, 0, 255, 0, 0, 0},
    {0, 0, 0, 255, 0, 0, 0},     {0, 0, 0, 255, 0, 0, 0},
};
inline constexpr unsigned kArrowLitColour = 0x666957, kArrowUnlitColour = 0x90937A;
inline constexpr int kDotSize = 5;
inline constexpr unsigned char kDotAlpha[kDotSize][kDotSize] = {
    {0, 53, 74, 53, 0}, {53, 128, 165, 128, 53}, {74, 165, 255, 165, 74}, {53, 128, 165, 128, 53}, {0, 53, 74, 53, 0},
};
inline constexpr unsigned kDotColour = 0xFC0108, kDotMutedColour = 0x000000;

class Typesetter;

Picture makeBackground(Typesetter& labels, Typesetter& badge);
Picture makePanel();
// Looks of buttons 0 to 2 (transport symbols); `lit` is the bright state.
Picture makeTransportButton(int index, bool lit);
// A wholly transparent look (buttons 3 to 6).
Picture makeClearLook(int rows, int cols);
Picture makeArrow(bool up, bool lit);
Picture makeKnobDot(bool muted);
// The window and menu icon, size x size pixels (the program embeds the 32).
Picture makeIcon(int size = 32);

}  // namespace art
