// Frame copy, pixel conversion and blending costs, against a plain memcpy of
// one frame in the same run (BM_Memcpy, from the shared benchmark main).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/image.h"
#include "bench/common/bench_support.h"
#include "display/pixel_converters.h"
#include "display/scaled_convert.h"
#include "gfx/blend.h"
#include "tests/support/random_pixels.h"

namespace lumi {
namespace {

using bench::FrameBuffer;
using bench::kFrameBytes;
using bench::kFrameCols;
using bench::kFrameRows;

// One frame of random 0x00RRGGBB pixels.
void fillRandomFrame(FrameBuffer& frame) {
  std::mt19937 rng(1);
  for (int k = 0; k < kFrameRows * kFrameCols; ++k)
    frame.pixels()[k] = static_cast<std::uint32_t>(rng()) & 0x00FFFFFFu;
}

// Pixels with varied alpha: a third transparent, a third opaque, the rest
// anything in between, chosen pixel by pixel.
void fillVaried(Image& image, unsigned seed) {
  std::mt19937 rng(seed);
  testing::fillMixedAlpha(image, rng, 1);
}

// The same bytes copied one 1,684-byte row at a time, the way a converter sees
// them: the least any converter that writes 4 bytes per pixel can take.
void BM_MemcpyRows(benchmark::State& state) {
  FrameBuffer source(kFrameBytes), destination(kFrameBytes);
  fillRandomFrame(source);
  for (auto _ : state) {
    for (int r = 0; r < kFrameRows; ++r) {
      const std::size_t offset = static_cast<std::size_t>(r) * kFrameCols;
      std::memcpy(destination.pixels() + offset, source.pixels() + offset, kFrameCols * 4);
    }
    benchmark::DoNotOptimize(destination.bytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_MemcpyRows);

void BM_FastCopy(benchmark::State& state) {
  FrameBuffer source(kFrameBytes), destination(kFrameBytes);
  fillRandomFrame(source);
  for (auto _ : state) {
    fastCopy(destination.bytes(), source.bytes(), kFrameBytes);
    benchmark::DoNotOptimize(destination.bytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_FastCopy);

// One present's conversion: every row of the frame into a packed surface.
void convertFrame(benchmark::State& state, PixelConverter converter, int bytesPerPixel) {
  FrameBuffer source(kFrameBytes);
  FrameBuffer destination(static_cast<std::size_t>(kFrameRows) * kFrameCols * bytesPerPixel);
  fillRandomFrame(source);
  const std::size_t pitch = static_cast<std::size_t>(kFrameCols) * bytesPerPixel;
  for (auto _ : state) {
    for (int r = 0; r < kFrameRows; ++r) {
      converter(source.pixels() + static_cast<std::size_t>(r) * kFrameCols,
                destination.bytes() + r * pitch, kFrameCols);
    }
    benchmark::DoNotOptimize(destination.bytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFrameBytes);
}

const bool kConvertersRegistered = [] {
  struct Entry {
    const char* name;
    PixelConverter converter;
    int bytesPerPixel;
  };
  const Entry entries[] = {
      {"BM_Convert/convertXrgb32", convertXrgb32, 4},
      {"BM_Convert/convertXbgr32", convertXbgr32, 4},
      {"BM_Convert/convertRgb24", convertRgb24, 3},
      {"BM_Convert/convertBgr24", convertBgr24, 3},
      {"BM_Convert/convertRgb565", convertRgb565, 2},
      {"BM_Convert/convertBgr565", convertBgr565, 2},
      {"BM_Convert/convertRgb555", convertRgb555, 2},
      {"BM_Convert/convertBgr555", convertBgr555, 2},
  };
  for (const Entry& e : entries) {
    benchmark::RegisterBenchmark(e.name, convertFrame, e.converter, e.bytesPerPixel);
  }
  return true;
}();

// One scaled present's conversion: the frame converted and enlarged by
// `scale` into a surface scale x scale times as large. The closing table
// gives its time per output pixel against BM_Convert's for the same
// converter.
void convertFrameScaled(benchmark::State& state, PixelConverter converter, int bytesPerPixel,
                        int scale) {
  FrameBuffer source(kFrameBytes);
  const int cols = kFrameCols * scale, rows = kFrameRows * scale;
  const std::size_t pitch = static_cast<std::size_t>(cols) * bytesPerPixel;
  FrameBuffer destination(pitch * rows);
  fillRandomFrame(source);
  ScaledConverter scaled;
  scaled.configure(converter, bytesPerPixel, kFrameCols, kFrameRows, scale);
  for (auto _ : state) {
    scaled.convert(source.pixels(), destination.bytes(), pitch, cols, rows);
    benchmark::DoNotOptimize(destination.bytes());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * cols * rows);
}

// The unscaled conversion writing as much as a scaled one: scale x scale
// copies of the frame side by side in a surface of the scaled size. A
// scaled surface is larger than the caches closest to the processor, so
// each output pixel costs more than in BM_Convert whatever writes it; this
// is the unscaled cost per output pixel at the same size.
void convertFrameTiled(benchmark::State& state, PixelConverter converter, int bytesPerPixel,
                       int scale) {
  FrameBuffer source(kFrameBytes);
  const std::size_t pitch = static_cast<std::size_t>(kFrameCols) * scale * bytesPerPixel;
  FrameBuffer destination(pitch * kFrameRows * scale);
  fillRandomFrame(source);
  for (auto _ : state) {
    for (int ty = 0; ty < scale; ++ty)
      for (int tx = 0; tx < scale; ++tx)
        for (int r = 0; r < kFrameRows; ++r)
          converter(source.pixels() + static_cast<std::size_t>(r) * kFrameCols,
                    destination.bytes() + (static_cast<std::size_t>(ty) * kFrameRows + r) * pitch +
                        static_cast<std::size_t>(tx) * kFrameCols * bytesPerPixel,
                    kFrameCols);
    benchmark::DoNotOptimize(destination.bytes());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrameCols * kFrameRows *
                          scale * scale);
}

const bool kScaledConvertersRegistered = [] {
  struct Entry {
    const char* name;
    PixelConverter converter;
    int bytesPerPixel;
  };
  const Entry entries[] = {
      {"convertXrgb32", convertXrgb32, 4},
      {"convertRgb24", convertRgb24, 3},
      {"convertRgb565", convertRgb565, 2},
  };
  for (const Entry& e : entries) {
    for (int scale : {2, 3}) {
      const std::string name =
          std::string("BM_ConvertScaled/") + e.name + "/x" + std::to_string(scale);
      benchmark::RegisterBenchmark(name.c_str(), convertFrameScaled, e.converter, e.bytesPerPixel,
                                   scale);
      const std::string tiled =
          std::string("BM_ConvertTiled/") + e.name + "/x" + std::to_string(scale);
      benchmark::RegisterBenchmark(tiled.c_str(), convertFrameTiled, e.converter, e.bytesPerPixel,
                                   scale);
    }
  }
  return true;
}();

using FadedBlend = void (*)(Image&, int, int, int, int, int, int, const Image&, int);

// The sliding panel: 268 x 288 over the whole frame at full opacity.
void blendPanel(benchmark::State& state, FadedBlend blend) {
  Image frame(kFrameRows, kFrameCols), panel(268, 288);
  fillVaried(frame, 2);
  fillVaried(panel, 3);
  for (auto _ : state) {
    blend(frame, 0, 0, kFrameRows, kFrameCols, 0, 0, panel, 256);
    benchmark::DoNotOptimize(frame.pixels);
    benchmark::ClobberMemory();
  }
}

// A description text, 260 x 204, in its view at half fade.
void blendText(benchmark::State& state, FadedBlend blend) {
  Image frame(kFrameRows, kFrameCols), text(260, 204);
  fillVaried(frame, 4);
  fillVaried(text, 5);
  for (auto _ : state) {
    blend(frame, 4, 9, 260, 204, 0, 0, text, 128);
    benchmark::DoNotOptimize(frame.pixels);
    benchmark::ClobberMemory();
  }
}

void BM_BlendPanel(benchmark::State& state) { blendPanel(state, blendImageFaded); }
void BM_BlendPanelScalar(benchmark::State& state) { blendPanel(state, scalar::blendImageFaded); }
void BM_BlendText(benchmark::State& state) { blendText(state, blendImageFaded); }
void BM_BlendTextScalar(benchmark::State& state) { blendText(state, scalar::blendImageFaded); }
BENCHMARK(BM_BlendPanel);
BENCHMARK(BM_BlendPanelScalar);
BENCHMARK(BM_BlendText);
BENCHMARK(BM_BlendTextScalar);

}  // namespace
}  // namespace lumi
