// BM_RenderRaw: libopenmpt renders one second of a 4-channel module.
// BM_RenderLayer: the layer's mixer renders the same second with a channel
// volume slide and the global music volume applied. Both render in device
// buffer pieces into float stereo, with the same sound settings.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "audio/backend/module_mixer.h"
#include "audio/sound_settings.h"
#include "mod_builder.h"

namespace {

using lumi::audio::ModuleMixer;
constexpr std::size_t kSecond = lumi::sound::kSampleRate;
constexpr std::size_t kPiece = lumi::sound::kDeviceBufferFrames;

// The first shipped 4-channel module under music/, or a generated tune.
const std::vector<std::uint8_t>& benchModule() {
  // Built on first use and kept, so both benchmarks render the same bytes and file reading stays
  // outside their timed loops.
  static const std::vector<std::uint8_t> bytes = [] {
    namespace fs = std::filesystem;
    std::vector<fs::path> mods;
    const fs::path dir = fs::path(LUMI_ROOT) / "music";
    if (fs::is_directory(dir)) {
      for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".mod") mods.push_back(e.path());
      }
    }
    // Directory order is unspecified; sorting makes the same files give the same choice on each
    // run.
    std::sort(mods.begin(), mods.end());
    for (const auto& p : mods) {
      std::ifstream in(p, std::ios::binary);
      std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
      auto m = lumi::audio::openModule(b.data(), b.size());
      // The length exceeds the one second rendered, so the tune does not end inside the
      // measurement.
      if (m && m->get_num_channels() == 4 && m->get_duration_seconds() > 1.5) {
        std::fprintf(stderr, "module: %s\n", p.c_str());
        return b;
      }
    }
    std::fprintf(stderr, "module: generated 4-channel tune (no music/*.mod yet)\n");
    return lumi::testmod::write(lumi::testmod::makeTune(4));
  }();
  return bytes;
}

class NoPoster : public lumi::MessagePoster {
 public:
  bool postMessage(lumi::WindowHandle, std::uint32_t, lumi::WParam, lumi::LParam) override {
    return true;
  }
};

// Opens a fresh module with the timer paused in each pass, so each one times the same opening
// second instead of continuing further into the tune.
void BM_RenderRaw(benchmark::State& state) {
  const auto& bytes = benchModule();
  std::vector<float> out(kPiece * 2);
  for (auto _ : state) {
    state.PauseTiming();
    auto module = lumi::audio::openModule(bytes.data(), bytes.size());
    state.ResumeTiming();
    for (std::size_t done = 0; done < kSecond; done += kPiece) {
      // 44100 frames in pieces of 1024 give 43 full pieces and a last one of 68, so exactly one
      // second is rendered.
      const std::size_t n = std::min(kPiece, kSecond - done);
      module->read_interleaved_stereo(lumi::sound::kSampleRate, n, out.data());
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Items are sample frames: the reported rate divided by 44100 tells how many times faster than
  // real time the rendering is.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kSecond));
}
BENCHMARK(BM_RenderRaw)->Unit(benchmark::kMillisecond);

void BM_RenderLayer(benchmark::State& state) {
  const auto& bytes = benchModule();
  NoPoster poster;
  // The mixer's clock is simulated and moves on with the frames rendered, so the slide covers the
  // same audio however fast the machine is.
  std::int64_t nowUs = 0;
  ModuleMixer mixer(poster, [&nowUs] { return nowUs; });
  std::vector<float> out(kPiece * 2);
  lumi::AudioHandle handle = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Drops the previous pass's module, so that modules do not pile up in the mixer.
    mixer.free(handle);
    handle = mixer.load(bytes.data(), bytes.size());
    mixer.setGlobalVolume(80);
    mixer.setVolume(handle, 20);
    mixer.slideVolume(handle, 90, 1000);  // runs across the whole second
    mixer.play(handle);
    state.ResumeTiming();
    for (std::size_t done = 0; done < kSecond; done += kPiece) {
      const std::size_t n = std::min(kPiece, kSecond - done);
      mixer.render(out.data(), n);
      // The division rounds down: each 1024 frames add 23219 us and the last 68 add 1541, in all
      // 999958 us, so the 1000 ms slide is still running in the last piece.
      nowUs += std::int64_t(n) * 1'000'000 / std::int64_t(kSecond);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kSecond));
}
BENCHMARK(BM_RenderLayer)->Unit(benchmark::kMillisecond);

}  // namespace
