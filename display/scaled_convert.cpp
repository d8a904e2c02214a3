#include "display/scaled_convert.h"

#include <cstring>

namespace lumi {

namespace {

// Each pixel repeated `scale` times along the row.
template <int kScale>
void widenFixed(const std::uint32_t* source, std::uint32_t* destination, int count) {
  for (int c = 0; c < count; ++c) {
    const std::uint32_t v = source[c];
    for (int k = 0; k < kScale; ++k) destination[c * kScale + k] = v;
  }
}

void widen(const std::uint32_t* source, std::uint32_t* destination, int count, int scale) {
  switch (scale) {
    case 2: widenFixed<2>(source, destination, count); return;
    case 3: widenFixed<3>(source, destination, count); return;
    case 4: widenFixed<4>(source, destination, count); return;
    default:
      for (int c = 0; c < count; ++c) {
        const std::uint32_t v = source[c];
        for (int k = 0; k < scale; ++k) destination[c * scale + k] = v;
      }
  }
}

}  // namespace

void ScaledConverter::configure(PixelConverter converter, int bytesPerPixel, int frameCols,
                                int frameRows, int scale) {
  converter_ = converter;
  bytesPerPixel_ = bytesPerPixel;
  frameCols_ = frameCols;
  frameRows_ = frameRows;
  scale_ = scale < 1 ? 1 : scale;
  wideRow_.assign(scale_ > 1 ? static_cast<std::size_t>(frameCols_) * scale_ : 0, 0);
}

void ScaledConverter::convert(const std::uint32_t* frame, std::uint8_t* surface,
                              std::size_t pitch, int surfaceCols, int surfaceRows) {
  if (converter_ == nullptr || frame == nullptr || surface == nullptr) return;
  const int outCols = frameCols_ * scale_ < surfaceCols ? frameCols_ * scale_ : surfaceCols;
  const int outRows = frameRows_ * scale_ < surfaceRows ? frameRows_ * scale_ : surfaceRows;
  if (outCols <= 0 || outRows <= 0) return;
  if (scale_ == 1) {
    for (int r = 0; r < outRows; ++r) {
      converter_(frame + static_cast<std::size_t>(r) * frameCols_, surface + r * pitch,
                 static_cast<std::uint32_t>(outCols));
    }
    return;
  }
  // Only the frame columns that show at least partly are widened.
  const int sourceCols = (outCols + scale_ - 1) / scale_;
  const std::size_t rowBytes = static_cast<std::size_t>(outCols) * bytesPerPixel_;
  for (int sr = 0; sr * scale_ < outRows; ++sr) {
    widen(frame + static_cast<std::size_t>(sr) * frameCols_, wideRow_.data(), sourceCols, scale_);
    std::uint8_t* first = surface + static_cast<std::size_t>(sr) * scale_ * pitch;
    converter_(wideRow_.data(), first, static_cast<std::uint32_t>(outCols));
    // The block's other rows are copies of its first, already converted.
    for (int k = 1; k < scale_ && sr * scale_ + k < outRows; ++k)
      std::memcpy(first + k * pitch, first, rowBytes);
  }
}

}  // namespace lumi
