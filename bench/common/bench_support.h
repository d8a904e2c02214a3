#pragma once
// What every benchmark program shares: the frame-sized buffers and the
// baseline every figure is read against.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace lumi::bench {

constexpr int kFrameRows = 268;
constexpr int kFrameCols = 421;
constexpr std::uint32_t kFrameBytes = kFrameRows * kFrameCols * 4;  // 451,312

// A buffer for benchmark data, placed the same way on every run: on its own
// 2 MiB boundary and, where the system offers it, in one large page, so that
// how the cache sees it does not change from run to run. Filled with `fill`.
class FrameBuffer {
 public:
  explicit FrameBuffer(std::size_t bytes, std::uint8_t fill = 0);
  ~FrameBuffer();
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  std::uint8_t* bytes() { return data_; }
  std::uint32_t* pixels() { return reinterpret_cast<std::uint32_t*>(data_); }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// std::memcpy of one frame: the baseline of every program's figures.
void BM_Memcpy(benchmark::State& state);

}  // namespace lumi::bench
