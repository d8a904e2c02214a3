#pragma once
// The pixel container of the musicdisk and its small companions.
#include <cstdint>

namespace lumi {

// Pixels are 0xAARRGGBB, row-major: pixel (r, c) is element r * cols + c.
class Image {
 public:
  Image(int rows = 0, int cols = 0);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Gives an empty Image storage; false (and no change) when it already has
  // storage or rows * cols is 0.
  bool allocate(int rows, int cols);
  // Copies rows * cols pixel values from the source's pixel array; returns
  // the number copied. Callers copy between Images of equal size.
  int copyPixelsFrom(const Image& source);
  struct View;
  View view(int row, int col);

  std::uint32_t* pixels = nullptr;
  std::int32_t pixelCount = 0;
  std::int32_t rows = 0;
  std::int32_t cols = 0;

  std::uint32_t& at(int r, int c) { return pixels[r * cols + c]; }
  std::uint32_t at(int r, int c) const { return pixels[r * cols + c]; }
};

// A write window into an Image: paste copies an image opaquely, unclipped.
struct ImageView {
  std::uint32_t* first = nullptr;
  std::int32_t stride = 0;
  void paste(const Image& image);
};
struct Image::View : ImageView {};

// Rows [top, top + rows) and columns [left, left + cols) of an Image; empty
// when rows or cols is not positive.
struct PixelRect {
  int top = 0, left = 0, rows = 0, cols = 0;
  bool empty() const { return rows <= 0 || cols <= 0; }
  int bottom() const { return top + rows; }
  int right() const { return left + cols; }
};

// The smallest rectangle holding both (an empty one adds nothing).
inline PixelRect hull(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int top = a.top < b.top ? a.top : b.top;
  const int left = a.left < b.left ? a.left : b.left;
  const int bottom = a.bottom() > b.bottom() ? a.bottom() : b.bottom();
  const int right = a.right() > b.right() ? a.right() : b.right();
  return {top, left, bottom - top, right - left};
}

inline bool overlaps(const PixelRect& a, const PixelRect& b) {
  return !a.empty() && !b.empty() && a.top < b.bottom() && b.top < a.bottom() &&
         a.left < b.right() && b.left < a.right();
}

inline constexpr int kTextCapacity = 256;  // fixed text buffers: 255 chars + NUL

// Bounded copy into a 256-character buffer, always terminated.
char* copyText(char* destination, const char* source);
char* copyText(char* destination, const char* source, int maxLength);
// Appends at the current end within the 256 characters; the last character
// is always NUL afterwards.
char* appendText(char* destination, const char* suffix);

// An Image with a label; assignment copies pixels into existing storage.
struct ImageSlot {
  Image image;
  char label[kTextCapacity] = {0};
  ImageSlot() = default;
  ImageSlot& operator=(const ImageSlot& other);
  ImageSlot(const ImageSlot&) = delete;
};

// Owned raw bytes (module data during a track load).
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  bool allocate(int n);
  int fill(std::uint8_t value);

  std::uint8_t* data = nullptr;
  std::int32_t count = 0;
};

// Called when storage for an Image or a ByteBuffer cannot be obtained: says so
// on stderr and ends the process with code 1.
[[noreturn]] void outOfMemory(const char* what);

}  // namespace lumi
