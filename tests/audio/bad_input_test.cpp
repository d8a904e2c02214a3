// Bytes that are no module, or a damaged one: load gives 0 or a module that
// plays, never a crash (this test also runs under the sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "audio/backend/module_mixer.h"
#include "audio_test_support.h"
#include "mod_builder.h"

namespace lumi::audiotest {
namespace {

using audio::ModuleMixer;

#ifdef LUMI_SANITIZE
// Under the sanitizers every module libopenmpt builds costs 7 to 30 ms of
// fresh pages (their allocator maps each large block anew), so that build
// runs a tenth of the rounds.
constexpr int kMutations = 400;
#else
constexpr int kMutations = 4000;
#endif

class BadInputTest : public ::testing::Test {
 protected:
  FakeClock clock;
  RecordingPoster poster;
  ModuleMixer mixer{poster, clock.fn()};
  int accepted = 0;
  int rejected = 0;

  // Loads the bytes; a module that loads must play: finite samples, and it
  // can be faded and freed.
  void tryLoad(const std::vector<std::uint8_t>& bytes) {
    const AudioHandle h = mixer.load(bytes.data(), bytes.size());
    if (h == 0) {
      ++rejected;
      return;
    }
    ++accepted;
    ASSERT_TRUE(mixer.play(h));
    mixer.armEndReport(h, moduleEndMessage, 0);
    mixer.slideVolume(h, 100, 10);
    std::vector<float> out(2048 * 2);
    mixer.render(out.data(), 2048);
    clock.advanceFrames(2048);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    ASSERT_TRUE(mixer.free(h));
  }
};

TEST_F(BadInputTest, EmptyAndTinyBuffersGiveZero) {
  EXPECT_EQ(mixer.load(nullptr, 0), 0u);
  EXPECT_EQ(mixer.load(nullptr, 1000), 0u);
  const std::uint8_t one = 0;
  EXPECT_EQ(mixer.load(&one, 0), 0u);
  EXPECT_EQ(mixer.load(&one, 1), 0u);
  const char text[] = "this is not a tracker module, just some text";
  EXPECT_EQ(mixer.load(text, sizeof text), 0u);
  EXPECT_EQ(mixer.loadedCount(), 0u);
}

TEST_F(BadInputTest, ModuleCutShortBeforeItsPatternsGivesZero) {
  const auto bytes = testmod::write(testmod::makeTune(2));
  for (std::size_t len = 0; len < 1084; len += 7) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(len));
    EXPECT_EQ(mixer.load(cut.data(), cut.size()), 0u) << len;
  }
}

TEST_F(BadInputTest, TruncatedModulesLoadAsZeroOrPlay) {
  const auto bytes = testmod::write(testmod::makeTune(3));
  for (std::size_t len = 1; len < bytes.size(); len += 89) {
    tryLoad(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(len)));
  }
  EXPECT_GT(rejected, 0);
}

TEST_F(BadInputTest, RandomBytesGiveZero) {
  std::mt19937 rng(2024);
  for (int i = 0; i < 300; ++i) {
    std::vector<std::uint8_t> bytes(rng() % 12000);
    for (auto& b : bytes) b = std::uint8_t(rng());
    // Half of them carry a ProTracker tag, to get past the first check.
    if (i % 2 == 1 && bytes.size() > 1084) {
      bytes[1080] = 'M', bytes[1081] = '.', bytes[1082] = 'K', bytes[1083] = '.';
    }
    tryLoad(bytes);
  }
  EXPECT_EQ(accepted, 0);
}

TEST_F(BadInputTest, MutatedModulesLoadAsZeroOrPlay) {
  const auto original = testmod::write(testmod::makeTune(2, 63, 4));
  std::mt19937 rng(99);
  for (int i = 0; i < kMutations; ++i) {
    auto bytes = original;
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at =
          (rng() % 4 == 0) ? rng() % bytes.size() : rng() % 1084;  // mostly the header
      switch (rng() % 3) {
        case 0: bytes[at] = std::uint8_t(rng()); break;
        case 1: bytes[at] ^= std::uint8_t(1u << (rng() % 8)); break;
        default: bytes[at] = (rng() % 2) ? 0xFF : 0x00; break;
      }
    }
    if (rng() % 10 == 0) bytes.resize(1084 + rng() % (bytes.size() - 1084));
    tryLoad(bytes);
    if (HasFatalFailure()) return;
  }
  std::printf("[ info ] %d mutations: %d loaded and played, %d rejected\n", kMutations, accepted,
              rejected);
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace lumi::audiotest
