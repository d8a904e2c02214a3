#pragma once
// Row converters from 0xAARRGGBB frames to the display's pixel formats, and
// the bulk copy the frame refresh uses.
#include <cstdint>

namespace lumi {

// Converts `count` source pixels into `count` packed destination pixels.
using PixelConverter = void (*)(const std::uint32_t* source, std::uint8_t* destination,
                                std::uint32_t count);

// Copies byteCount bytes (callers pass at least 64); regions do not overlap.
void fastCopy(void* destination, const void* source, std::uint32_t byteCount);

void convertXrgb32(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertXbgr32(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertRgb24(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertBgr24(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertRgb565(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertBgr565(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertRgb555(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertBgr555(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);

// The converter for a display format given by bits per pixel and the red,
// green and blue masks; nullptr when there is none.
PixelConverter selectConverter(std::uint32_t bitCount, std::uint32_t redMask,
                               std::uint32_t greenMask, std::uint32_t blueMask);

// Instruction sets the fast paths of the converters, fastCopy and the faded
// blend can use (Avx512 means AVX-512 F and BW). The best one the processor
// offers is picked on first use; tests pin a lower level to compare every
// level with the plain code.
enum class SimdLevel { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };
SimdLevel bestSimdLevel();
SimdLevel simdLevel();
// Uses `level`, or the best available one when `level` asks for more; returns
// the level now in use.
SimdLevel setSimdLevel(SimdLevel level);

// Plain one-pixel-at-a-time versions, the reference the fast paths must match.
namespace scalar {
void fastCopy(void* destination, const void* source, std::uint32_t byteCount);
void convertXrgb32(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertXbgr32(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertRgb24(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertBgr24(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertRgb565(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertBgr565(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertRgb555(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
void convertBgr555(const std::uint32_t* source, std::uint8_t* destination, std::uint32_t count);
}  // namespace scalar

}  // namespace lumi
