#pragma once
// Alpha blending of Images into the frame, and the control hit test.
#include <cstdint>

#include "assets/image.h"

namespace lumi {

struct Button;

// Per-pixel alpha blend of source over destination at (row, col), both
// non-negative; the blended pixels get alpha byte 0.
void blendImage(Image& destination, int row, int col, const Image& source);

// Blend with an extra global opacity (clamped to 0..256), a clip window of
// maxRows x maxCols from (top, left) and row/column shifts; the destination's
// alpha bytes are kept.
void blendImageFaded(Image& destination, int top, int left, int maxRows, int maxCols,
                     int rowShift, int colShift, const Image& source, int alpha);

// The same blend with the pixels underneath read from `under`, an image of
// the destination's size, instead of from the destination: the rectangle the
// blend covers gets under's pixels with the source blended over them. Nothing
// is drawn when the sizes differ.
void blendImageFadedOver(Image& destination, const Image& under, int top, int left, int maxRows,
                         int maxCols, int rowShift, int colShift, const Image& source, int alpha);

// The part of the destination blendImageFaded with the same arguments writes.
PixelRect fadedBlendArea(const Image& destination, int top, int left, int maxRows, int maxCols,
                         int rowShift, int colShift, const Image& source);

namespace scalar {
void blendImageFaded(Image& destination, int top, int left, int maxRows, int maxCols,
                     int rowShift, int colShift, const Image& source, int alpha);
}  // namespace scalar

// Whether (row, col) lies on an enabled control (its unlit image's rectangle).
bool hitTest(const Button& button, int row, int col);

}  // namespace lumi
