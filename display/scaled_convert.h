#pragma once
// A frame converted into the display's format and enlarged by a whole
// factor in the same pass: every frame pixel becomes a scale x scale block
// (nearest neighbour). Shared by the presenters of every platform.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/pixel_converters.h"

namespace lumi {

class ScaledConverter {
 public:
  // The converter chosen for the display, the bytes one display pixel takes,
  // the frame's size and the factor (1 to 8).
  void configure(PixelConverter converter, int bytesPerPixel, int frameCols, int frameRows,
                 int scale);

  // Writes the frame, scaled, into a surface of surfaceCols x surfaceRows
  // pixels whose rows are pitch bytes apart; what falls outside the surface
  // is left out. At scale 1 each row goes through the converter as it is.
  void convert(const std::uint32_t* frame, std::uint8_t* surface, std::size_t pitch,
               int surfaceCols, int surfaceRows);


 private:
  // One converted row of `count` display pixels, each repeated scale_ times.
  void widen(const std::uint8_t* source, std::uint8_t* destination, int count) const;

  PixelConverter converter_ = nullptr;
  int bytesPerPixel_ = 4;
  int frameCols_ = 0;
  int frameRows_ = 0;
  int scale_ = 1;
  // One frame row converted, and (for a surface that cuts the last block)
  // that row widened before its visible part is copied.
  std::vector<std::uint8_t> narrowRow_;
  std::vector<std::uint8_t> wideRow_;
};

}  // namespace lumi
