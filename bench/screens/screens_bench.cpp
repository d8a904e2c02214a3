// BM_ComposeFrame/<state>: one whole frame composed for a screen state, as
// each animation step does it. BM_DecodeAll: all start-up decoding and
// pre-composition. BM_ShadowText against BM_ShadowTextByDefinition: the
// shadow decoder against its definition on Images. BM_Memcpy (from the
// shared benchmark main) is the baseline of this run.
#include <benchmark/benchmark.h>

#include <string>

#include "assets/asset_table.h"
#include "assets/decoders.h"
#include "tests/support/harness.h"
#include "tests/support/shadow_definition.h"

namespace lumi {
namespace {

// Composes frames of `screenState` as an animation does: each frame a little
// later in the state than the one before (steady states have no time).
void composeIn(benchmark::State& state, std::int32_t screenState) {
  testing::Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  const Image* target = &d.tracks[0].textImages[0];
  std::int32_t duration = d.transitionMs;
  if (screenState == TextFadeIn) duration = d.trackChangeMs;
  if (screenState == TextShown || screenState == ListShown) duration = 0;
  if (screenState == ListSlideIn || screenState == ListShown) target = &d.trackListView.image;
  if (screenState == IntroSlideIn) target = &d.introText.image;
  transition.begin(screenState, duration, target);
  const std::uint32_t start = h.platform.now;
  std::uint32_t step = 0;
  for (auto _ : state) {
    if (duration > 0) h.platform.now = start + 1 + step++ % static_cast<std::uint32_t>(duration - 1);
    benchmark::DoNotOptimize(d.composeFrame());
    benchmark::ClobberMemory();
  }
}

void BM_DecodeAll(benchmark::State& state) {
  testing::FakePlatform platform;
  testing::FakeAudio audio(platform);
  hostPlatform = &platform;
  audioLibrary = &audio;
  for (auto _ : state) {
    resetProcessState();
    MusicDisk d(268, 421);
    d.loadContent();
    benchmark::DoNotOptimize(d.textViewSize);
  }
  hostPlatform = nullptr;
  audioLibrary = nullptr;
}
BENCHMARK(BM_DecodeAll)->Unit(benchmark::kMillisecond);

// The longest description page's shadow text, as decoded and as defined
// (Images and three boxBlur passes).
void BM_ShadowText(benchmark::State& state) {
  for (auto _ : state) {
    Image page;
    decodeShadowTextWith(page, *trackTextAssets[5][1], 0x262720);
    benchmark::DoNotOptimize(page.pixels);
  }
}
void BM_ShadowTextByDefinition(benchmark::State& state) {
  for (auto _ : state) {
    Image page;
    testing::shadowByDefinition(page, *trackTextAssets[5][1], 0x262720);
    benchmark::DoNotOptimize(page.pixels);
  }
}
BENCHMARK(BM_ShadowText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowTextByDefinition)->Unit(benchmark::kMicrosecond);

const struct {
  const char* name;
  std::int32_t state;
} kStates[] = {{"IntroSlideIn", IntroSlideIn}, {"TextFadeIn", TextFadeIn}, {"TextShown", TextShown},
               {"ListSlideIn", ListSlideIn},   {"ListShown", ListShown}};

const int kRegistered = [] {
  for (const auto& s : kStates) {
    std::int32_t st = s.state;
    benchmark::RegisterBenchmark((std::string("BM_ComposeFrame/") + s.name).c_str(),
                                 [st](benchmark::State& state) { composeIn(state, st); });
  }
  return 0;
}();

}  // namespace
}  // namespace lumi
