/*
 * Holds the storage behind pictures, raw byte buffers and bounded text. An Image or a ByteBuffer
 * takes its memory once, in the Image constructor or in allocate, and keeps it until its
 * destructor. When memory cannot be had the process ends through outOfMemory, so allocate returns
 * false only for existing storage or a size that is not positive. New memory is not cleared and
 * must be written before it is read.
 */
#include "assets/image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lumi {

void outOfMemory(const char* what) {
  std::fprintf(stderr, "Lumivorten musicdisk: out of memory while allocating %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

namespace {
std::uint32_t* newPixels(long long count) {
  // More pixels than a count can hold can never be had.
  if (count > INT32_MAX) outOfMemory("an image");
  auto* p = new (std::nothrow) std::uint32_t[static_cast<size_t>(count)];
  if (!p) outOfMemory("an image");
  return p;
}
}  // namespace

Image::Image(int r, int c) : rows(r), cols(c) {
  // Widened before multiplying: 50000 x 50000 is 2,500,000,000, which would overflow an int but
  // here reaches the limit check in newPixels.
  long long n = static_cast<long long>(r) * c;
  if (n > 0) {
    pixels = newPixels(n);
    pixelCount = static_cast<std::int32_t>(n);
  }
}

Image::~Image() { delete[] pixels; }

bool Image::allocate(int r, int c) {
  long long n = static_cast<long long>(r) * c;
  if (pixelCount != 0 || n <= 0) return false;
  pixels = newPixels(n);
  pixelCount = static_cast<std::int32_t>(n);
  rows = r;
  cols = c;
  return true;
}

int Image::copyPixelsFrom(const Image& source) {
  int n = rows * cols;
  if (!pixels || !source.pixels || n <= 0) return 0;
  for (int i = 0; i < n; ++i) pixels[i] = source.pixels[i];
  return n;
}

Image::View Image::view(int row, int col) {
  View v;
  v.first = pixels + (static_cast<long>(row) * cols + col);
  v.stride = cols;
  return v;
}

void ImageView::paste(const Image& image) {
  if (!image.pixels || image.cols <= 0) return;
  // Goes row by row because the target's stride and image.cols may differ.
  for (int r = 0; r < image.rows; ++r)
    std::memcpy(first + static_cast<long>(r) * stride, image.pixels + static_cast<long>(r) * image.cols,
                static_cast<std::size_t>(image.cols) * 4);
}

char* copyText(char* destination, const char* source) {
  return copyText(destination, source, kTextCapacity - 1);
}

char* copyText(char* destination, const char* source, int maxLength) {
  int limit = maxLength < kTextCapacity - 1 ? maxLength : kTextCapacity - 1;
  int i = 0;
  for (; i < limit && source[i] != '\0'; ++i) destination[i] = source[i];
  // A negative maxLength never enters the loop, so i stays 0 and the result is an empty string.
  destination[i < 0 ? 0 : i] = '\0';
  return destination;
}

char* appendText(char* destination, const char* suffix) {
  // A buffer with no NUL in 256 characters gets no suffix, only the final terminator. After 250
  // characters, five more fit.
  int end = 0;
  while (end < kTextCapacity && destination[end] != '\0') ++end;
  if (end < kTextCapacity) {
    int i = 0;
    for (; end + i < kTextCapacity - 1 && suffix[i] != '\0'; ++i) destination[end + i] = suffix[i];
    destination[end + i] = '\0';
  }
  destination[kTextCapacity - 1] = '\0';
  return destination;
}

ImageSlot& ImageSlot::operator=(const ImageSlot& other) {
  if (this != &other) {
    // Fills only storage that already exists; without it, just the label is copied.
    image.copyPixelsFrom(other.image);
    copyText(label, other.label);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { delete[] data; }

bool ByteBuffer::allocate(int n) {
  if (count != 0 || n <= 0) return false;
  data = new (std::nothrow) std::uint8_t[static_cast<size_t>(n)];
  if (!data) outOfMemory("a module buffer");
  count = n;
  return true;
}

int ByteBuffer::fill(std::uint8_t value) {
  for (int i = 0; i < count; ++i) data[i] = value;
  return count;
}

}  // namespace lumi
