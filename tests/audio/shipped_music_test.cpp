// The modules the musicdisk ships (all committed) play from start
// to end through the layer: each loads, sounds, and reports its end once at
// about the length libopenmpt gives for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "audio/backend/module_mixer.h"
#include "audio_test_support.h"

namespace lumi::audiotest {
namespace {

namespace fs = std::filesystem;
using audio::ModuleMixer;

std::vector<fs::path> shippedModules() {
  std::vector<fs::path> found;
  for (const char* dir : {"music", "content/music"}) {
    const fs::path d = fs::path(LUMI_ROOT) / dir;
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d)) {
      const auto ext = e.path().extension();
      if (ext == ".mod" || ext == ".mo3") found.push_back(e.path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(ShippedMusic, EveryModulePlaysToItsEndOnce) {
  const auto files = shippedModules();
  // Seven pieces in music/ and the two compiled-in modules' sources.
  ASSERT_GE(files.size(), 9u) << "the committed modules are missing";
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto info = audio::openModule(bytes.data(), bytes.size());
    ASSERT_TRUE(info);
    if (path.extension() == ".mod") {
      EXPECT_EQ(info->get_num_channels(), 4);
    }
    const double seconds = info->get_duration_seconds();
    ASSERT_GT(seconds, 1.0);
    ASSERT_LT(seconds, 900.0);

    FakeClock clock;
    RecordingPoster poster;
    ModuleMixer mixer(poster, clock.fn());
    const AudioHandle h = mixer.load(bytes.data(), bytes.size());
    ASSERT_NE(h, 0u);
    mixer.setVolume(h, 100);
    mixer.play(h);
    mixer.armEndReport(h, moduleEndMessage, 0);
    constexpr std::size_t kBuf = 2048;
    std::vector<float> buf(kBuf * 2);
    std::size_t rendered = 0;
    double energy = 0;
    const auto limit = std::size_t((seconds + 5.0) * ModuleMixer::kSampleRate);
    while (poster.count() == 0 && rendered < limit) {
      mixer.render(buf.data(), kBuf);
      clock.advanceFrames(kBuf);
      rendered += kBuf;
      for (float v : buf) energy += double(v) * v;
    }
    ASSERT_EQ(poster.count(), 1u);
    // libopenmpt's length estimate and its render differ by a few ticks at
    // most; the exact one-buffer bound is checked with generated modules.
    const double endsAt = seconds * ModuleMixer::kSampleRate;
    EXPECT_NEAR(double(rendered), endsAt, kBuf + 0.25 * ModuleMixer::kSampleRate);
    EXPECT_GT(std::sqrt(energy / double(rendered * 2)), 1e-3);
    for (int i = 0; i < 3; ++i) mixer.render(buf.data(), kBuf);
    EXPECT_EQ(poster.count(), 1u);
  }
}

}  // namespace
}  // namespace lumi::audiotest
