#pragma once
// Small oracles for frames: the blend formula per pixel, and rectangle
// comparisons against pasted looks.
#include <cstdint>

#include "assets/image.h"

namespace lumi::testing {

// One colour channel step of the blend: d + floor((s - d) * a / 256).
inline std::uint32_t blendPixel(std::uint32_t d, std::uint32_t s, int a) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int dc = (d >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
    int v = dc + (((sc - dc) * a) >> 8);
    out |= static_cast<std::uint32_t>(v) << shift;
  }
  return out | (d & 0xFF000000u);
}

inline bool rectEquals(const Image& frame, int row, int col, const Image& img) {
  for (int r = 0; r < img.rows; ++r)
    for (int c = 0; c < img.cols; ++c)
      if (frame.at(row + r, col + c) != img.at(r, c)) return false;
  return true;
}

// The first fully opaque pixel of img, row by row, in rows [rowFrom, rowTo)
// and columns [colFrom, colTo); false when there is none.
inline bool findOpaquePixel(const Image& img, int rowFrom, int rowTo, int colFrom, int colTo,
                            int& row, int& col) {
  for (int r = rowFrom; r < rowTo; ++r)
    for (int c = colFrom; c < colTo; ++c)
      if ((img.at(r, c) >> 24) == 255) {
        row = r;
        col = c;
        return true;
      }
  return false;
}

}  // namespace lumi::testing
