#include "display/scaled_convert.h"

#include <cstring>

namespace lumi {

namespace {

// Each display pixel of a converted row repeated `scale` times along the
// row. The row is converted once per block of rows, at the frame's width, so
// the enlargement costs only stores. Rows of a surface need not be aligned
// to their pixel size: every access goes through memcpy, which the compiler
// turns into plain loads and stores.
template <typename Pixel>
Pixel load(const std::uint8_t* p) {
  Pixel v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename Pixel>
void store(std::uint8_t* p, Pixel v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename Pixel, int kScale>
void widenFixed(const std::uint8_t* source, std::uint8_t* destination, int count) {
  for (int c = 0; c < count; ++c) {
    const Pixel v = load<Pixel>(source + c * sizeof(Pixel));
    for (int k = 0; k < kScale; ++k) store<Pixel>(destination + (c * kScale + k) * sizeof(Pixel), v);
  }
}

// Two display pixels of 4 or 2 bytes as one store of twice the width.
void widen32By2(const std::uint8_t* source, std::uint8_t* destination, int count) {
  for (int c = 0; c < count; ++c)
    store<std::uint64_t>(destination + 8 * c,
                         load<std::uint32_t>(source + 4 * c) * 0x0000000100000001ull);
}
void widen16By2(const std::uint8_t* source, std::uint8_t* destination, int count) {
  for (int c = 0; c < count; ++c)
    store<std::uint32_t>(destination + 4 * c, load<std::uint16_t>(source + 2 * c) * 0x00010001u);
}

template <typename Pixel>
void widenAny(const std::uint8_t* source, std::uint8_t* destination, int count, int scale) {
  switch (scale) {
    case 3: widenFixed<Pixel, 3>(source, destination, count); return;
    case 4: widenFixed<Pixel, 4>(source, destination, count); return;
    default:
      for (int c = 0; c < count; ++c) {
        const Pixel v = load<Pixel>(source + c * sizeof(Pixel));
        for (int k = 0; k < scale; ++k) store<Pixel>(destination + (c * scale + k) * sizeof(Pixel), v);
      }
  }
}

// Three-byte pixels: each written as a four-byte store whose last byte the
// next store replaces. The rows read and written here have room for the
// one byte beyond their last pixel.
void widen24(const std::uint8_t* source, std::uint8_t* destination, int count, int scale) {
  for (int c = 0; c < count; ++c) {
    const std::uint32_t v = load<std::uint32_t>(source + 3 * c);
    for (int k = 0; k < scale; ++k, destination += 3) store<std::uint32_t>(destination, v);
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
  // One converted row, plus room for a converter's widest step.
  narrowRow_.assign(scale_ > 1 ? static_cast<std::size_t>(frameCols_) * 4 + 256 : 0, 0);
  wideRow_.assign(scale_ > 1 ? static_cast<std::size_t>(frameCols_) * scale_ * 4 + 4 : 0, 0);
}

void ScaledConverter::widen(const std::uint8_t* source, std::uint8_t* destination,
                            int count) const {
  switch (bytesPerPixel_) {
    case 4:
      if (scale_ == 2) {
        widen32By2(source, destination, count);
      } else {
        widenAny<std::uint32_t>(source, destination, count, scale_);
      }
      return;
    case 2:
      if (scale_ == 2) {
        widen16By2(source, destination, count);
      } else {
        widenAny<std::uint16_t>(source, destination, count, scale_);
      }
      return;
    default:
      widen24(source, destination, count, scale_);
  }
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
  // Only the frame columns that show at least partly are converted.
  const int sourceCols = (outCols + scale_ - 1) / scale_;
  const std::size_t rowBytes = static_cast<std::size_t>(outCols) * bytesPerPixel_;
  for (int sr = 0; sr * scale_ < outRows; ++sr) {
    converter_(frame + static_cast<std::size_t>(sr) * frameCols_, narrowRow_.data(),
               static_cast<std::uint32_t>(sourceCols));
    widen(narrowRow_.data(), wideRow_.data(), sourceCols);
    // Every row of the block is a copy of the widened row, which stays in
    // the cache closest to the processor.
    std::uint8_t* first = surface + static_cast<std::size_t>(sr) * scale_ * pitch;
    for (int k = 0; k < scale_ && sr * scale_ + k < outRows; ++k)
      std::memcpy(first + k * pitch, wideRow_.data(), rowBytes);
  }
}

}  // namespace lumi
