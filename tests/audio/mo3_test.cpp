// MO3 modules load and play through the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "audio/backend/module_mixer.h"
#include "audio_test_support.h"
#include "mo3_builder.h"

namespace lumi::audiotest {
namespace {

using audio::ModuleMixer;

// Renders MO3 modules through ModuleMixer by hand, with no audio device: a FakeClock supplies the
// time and a RecordingPoster collects end reports. The first test builds a MOD and an MO3 from one
// generated tune and compares the mixer's output with a direct render of the MOD. The second only
// requires a shipped file to load and be audible.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

TEST(Mo3, GeneratedMo3PlaysLikeItsModAndReportsItsEnd) {
  // Pattern 0 has 64 rows and pattern 1 breaks after row 24, so 89 rows play: 89 x 0.12 s = 10.68
  // s.
  const testmod::Module tune = testmod::makeTune(2, 24);
  const auto mod = testmod::write(tune);
  const auto mo3 = testmod::writeMo3(tune);
  auto probe = audio::openModule(mo3.data(), mo3.size());
  ASSERT_TRUE(probe) << "libopenmpt rejected the MO3";
  EXPECT_EQ(probe->get_metadata("type"), "mo3");
  auto modRef = referenceModule(mod);
  const auto want = renderAll<std::int16_t>(*modRef);

  FakeClock clock;
  RecordingPoster poster;
  ModuleMixer mixer(poster, clock.fn());
  const AudioHandle h = mixer.load(mo3.data(), mo3.size());
  ASSERT_NE(h, 0u);
  mixer.setVolume(h, 100);
  mixer.play(h);
  mixer.armEndReport(h, moduleEndMessage, 0);
  std::vector<std::int16_t> got;
  std::vector<std::int16_t> buf(1024 * 2);
  // Twice the expected length is the limit, so a report that never comes fails the test instead of
  // hanging it.
  while (poster.count() == 0 && got.size() < want.size() * 2) {
    mixer.render(buf.data(), 1024);
    clock.advanceFrames(1024);
    got.insert(got.end(), buf.begin(), buf.end());
  }
  EXPECT_EQ(poster.count(), 1u);
  ASSERT_GE(got.size(), want.size());
  // 2048 values are 1024 stereo frames, the one buffer by which rendering may overshoot.
  EXPECT_LE(got.size(), want.size() + 2048);
  int worst = 0;
  for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
  EXPECT_LE(worst, 1) << "the MO3 should sound the same as the MOD it was made from";
}

// The shipped MO3 (committed: a missing file is a failure, not a skip).
TEST(Mo3, ShippedTrackFiveLoadsAndPlays) {
  const auto path = std::filesystem::path(LUMI_ROOT) / "content/music/track5.mo3";
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const auto bytes = readFile(path);
  FakeClock clock;
  RecordingPoster poster;
  ModuleMixer mixer(poster, clock.fn());
  const AudioHandle h = mixer.load(bytes.data(), bytes.size());
  ASSERT_NE(h, 0u);
  mixer.setVolume(h, 100);
  mixer.play(h);
  std::vector<float> out(44100 * 2 * 3);
  mixer.render(out.data(), 44100 * 3);
  double energy = 0;
  for (float v : out) energy += double(v) * v;
  // Root mean square over three seconds; silence would give 0.
  EXPECT_GT(std::sqrt(energy / double(out.size())), 1e-3);
}

}  // namespace
}  // namespace lumi::audiotest
