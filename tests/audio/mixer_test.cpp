// Offline tests of the mixing core: no device, a hand-driven clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "audio/backend/module_mixer.h"
#include "audio/sound_settings.h"
#include "audio_test_support.h"
#include "mod_builder.h"

namespace lumi::audiotest {
namespace {

using audio::ModuleMixer;
constexpr std::size_t kBuf = 1024;
WindowHandle const kWindow = reinterpret_cast<WindowHandle>(std::uintptr_t{0x1234});

std::vector<std::uint8_t> tune(int patterns, int lastRow = 63, int speed = 6) {
  return testmod::write(testmod::makeTune(patterns, lastRow, speed));
}

class MixerTest : public ::testing::Test {
 protected:
  FakeClock clock;
  RecordingPoster poster;
  ModuleMixer mixer{poster, clock.fn()};

  AudioHandle loadAndPlay(const std::vector<std::uint8_t>& bytes, int volume) {
    const AudioHandle h = mixer.load(bytes.data(), bytes.size());
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(mixer.setVolume(h, volume));
    EXPECT_TRUE(mixer.play(h));
    return h;
  }
  // Renders one buffer and moves the clock on by its length.
  template <typename Sample>
  std::vector<Sample> renderBuffer(std::size_t frames = kBuf) {
    std::vector<Sample> out(frames * 2);
    mixer.render(out.data(), frames);
    clock.advanceFrames(frames);
    return out;
  }
};

TEST(SoundSettings, AppliedToEveryOpenedModule) {
  const auto bytes = tune(1);
  auto m = audio::openModule(bytes.data(), bytes.size());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->get_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH), 8);
  // libopenmpt keeps the separation in steps of 1/128 and reads 70 % back as 69.
  EXPECT_NEAR(m->get_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT), 70, 1);
  EXPECT_EQ(m->get_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH), -1);
  EXPECT_EQ(m->get_repeat_count(), 0);
  EXPECT_EQ(m->ctl_get_text("play.at_end"), "stop");
}

// The layer's output is libopenmpt's own output times channel volume times
// global volume, to within one step of 16-bit output, for the whole song.
struct GainCase {
  int channelVolume;
  int globalVolume;
};
void PrintTo(const GainCase& c, std::ostream* os) {
  *os << "channel " << c.channelVolume << ", global " << c.globalVolume;
}
class MixerGainTest : public MixerTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(MixerGainTest, Int16OutputIsReferenceTimesVolume) {
  const auto bytes = tune(2, 20);
  auto ref = referenceModule(bytes);
  ASSERT_TRUE(ref);
  const auto expected = renderAll<std::int16_t>(*ref);
  ASSERT_GT(expected.size(), 44100u);

  mixer.setGlobalVolume(GetParam().globalVolume);  // nothing plays yet: applies at once
  loadAndPlay(bytes, GetParam().channelVolume);
  const double gain = GetParam().channelVolume / 100.0 * GetParam().globalVolume / 100.0;

  std::vector<std::int16_t> got;
  while (got.size() < expected.size() + kBuf * 2) {
    const auto buf = renderBuffer<std::int16_t>();
    got.insert(got.end(), buf.begin(), buf.end());
  }
  int worst = 0;
  double total = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const long want = std::lrint(expected[i] * gain);
    const int diff = int(std::abs(long(got[i]) - want));
    worst = std::max(worst, diff);
    total += diff;
  }
  EXPECT_LE(worst, 1);
  // Rounded to nearest, not cut toward zero: off by one only now and then.
  EXPECT_LT(total / double(expected.size()), 0.25);
  // After the song's end only silence follows.
  EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(expected.size()), got.end(),
                          [](std::int16_t v) { return v == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Volumes, MixerGainTest,
                         ::testing::Values(GainCase{100, 100}, GainCase{73, 100},
                                           GainCase{100, 35}, GainCase{80, 50},
                                           GainCase{0, 100}, GainCase{100, 0}),
                         [](const auto& info) {
                           return "Channel" + std::to_string(info.param.channelVolume) + "Global" +
                                  std::to_string(info.param.globalVolume);
                         });

TEST_F(MixerTest, FloatOutputIsReferenceTimesVolume) {
  const auto bytes = tune(1);
  auto ref = referenceModule(bytes);
  loadAndPlay(bytes, 40);
  std::vector<float> want(kBuf * 2);
  double maxRef = 0;
  for (int b = 0; b < 40; ++b) {
    ASSERT_EQ(ref->read_interleaved_stereo(44100, kBuf, want.data()), kBuf);
    const auto got = renderBuffer<float>();
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_NEAR(got[i], want[i] * 0.4f, 1e-6f) << "buffer " << b << " sample " << i;
      maxRef = std::max(maxRef, double(std::abs(want[i])));
    }
  }
  EXPECT_GT(maxRef, 0.05);  // the comparison covered real sound
}

// The global volume reaches a new value within a few milliseconds of the
// change, moving smoothly instead of jumping.
TEST_F(MixerTest, GlobalVolumeChangeRampsWithinFiveMilliseconds) {
  const auto bytes = tune(1);
  auto ref = referenceModule(bytes);
  loadAndPlay(bytes, 100);
  std::vector<float> want(kBuf * 2);
  for (int b = 0; b < 3; ++b) {
    ref->read_interleaved_stereo(44100, kBuf, want.data());
    renderBuffer<float>();
  }
  mixer.setGlobalVolume(20);
  ref->read_interleaved_stereo(44100, kBuf, want.data());
  const auto got = renderBuffer<float>();
  const std::size_t ramp = ModuleMixer::kGlobalRampFrames;
  ASSERT_LT(ramp, kBuf);
  EXPECT_LE(ramp, 44100u * 5 / 1000 + 1);
  double previousGain = 1.0;
  double earlyGain = -1.0;  // gain seen in the first quarter of the ramp
  for (std::size_t f = 0; f < kBuf; ++f) {
    for (int c = 0; c < 2; ++c) {
      const float w = want[2 * f + c];
      const float g = got[2 * f + c];
      if (f + 1 >= ramp) {
        ASSERT_NEAR(g, w * 0.2f, 1e-6f) << "frame " << f;
      } else if (std::abs(w) > 0.02f) {
        const double gain = g / w;
        EXPECT_LE(gain, previousGain + 1e-4) << "frame " << f;
        EXPECT_GE(gain, 0.2 - 1e-4) << "frame " << f;
        previousGain = gain;
        if (f < ramp / 4 && earlyGain < 0) earlyGain = gain;
      }
    }
  }
  // The change did not jump: early in the ramp the old level still dominates.
  ASSERT_GE(earlyGain, 0.0) << "no sound early in the ramp to measure";
  EXPECT_GT(earlyGain, 0.7);
}

// Slides: the channel volume follows the wall clock, the slide query is true
// exactly while the slide's time runs, also when output is paused.
struct SlideCase {
  const char* name;
  int from;
  int target;
  std::uint32_t ms;
  bool pauseDuring;
};
void PrintTo(const SlideCase& c, std::ostream* os) { *os << c.name; }
class MixerSlideTest : public MixerTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(MixerSlideTest, VolumeFollowsWallClock) {
  const SlideCase& c = GetParam();
  const auto bytes = tune(2);
  const AudioHandle h = loadAndPlay(bytes, c.from);
  ASSERT_TRUE(mixer.slideVolume(h, c.target, c.ms));
  const double to = c.target == kFadeToStop ? 0.0 : c.target;
  if (c.pauseDuring) mixer.setPaused(true);
  EXPECT_TRUE(mixer.isSliding(h));
  const std::int64_t t0 = clock.us;
  for (double pct : {0.1, 0.25, 0.5, 0.75, 0.95}) {
    clock.us = t0 + std::int64_t(pct * c.ms * 1000.0);
    if (!c.pauseDuring) {
      std::vector<float> out(kBuf * 2);
      mixer.render(out.data(), kBuf);
    }
    EXPECT_NEAR(mixer.volumeNow(h), c.from + (to - c.from) * pct, 0.01) << pct;
    EXPECT_TRUE(mixer.isSliding(h)) << pct;
    EXPECT_TRUE(mixer.isPlaying(h));
  }
  clock.us = t0 + std::int64_t(c.ms) * 1000;
  EXPECT_FALSE(mixer.isSliding(h));
  EXPECT_NEAR(mixer.volumeNow(h), to, 1e-9);
  // A fade to stop ends the module's playback, but it stays loaded and
  // reports no end.
  EXPECT_EQ(mixer.isPlaying(h), c.target != kFadeToStop);
  EXPECT_TRUE(mixer.isLoaded(h));
  EXPECT_EQ(poster.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Slides, MixerSlideTest,
    ::testing::Values(SlideCase{"FadeIn", 0, 80, 20, false}, SlideCase{"FadeOut", 90, 0, 200, false},
                      SlideCase{"FadeToStop", 70, kFadeToStop, 400, false},
                      SlideCase{"FadeOutWhilePaused", 100, 0, 200, true},
                      SlideCase{"FadeToStopWhilePaused", 50, kFadeToStop, 400, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Within one buffer the gain moves frame by frame with the slide's time.
TEST_F(MixerTest, SlideIsAppliedPerFrameInsideABuffer) {
  const auto bytes = tune(1);
  auto ref = referenceModule(bytes);
  const AudioHandle h = loadAndPlay(bytes, 0);
  const std::size_t frames = 4410;  // 100 ms
  mixer.slideVolume(h, 100, 100);
  std::vector<float> want(frames * 2);
  ASSERT_EQ(ref->read_interleaved_stereo(44100, frames, want.data()), frames);
  const auto got = renderBuffer<float>(frames);
  int checked = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    const double gain = double(f) / double(frames);
    for (int c = 0; c < 2; ++c) {
      EXPECT_NEAR(got[2 * f + c], want[2 * f + c] * gain, 2e-4) << f;
      if (std::abs(want[2 * f + c]) > 0.05f) ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST_F(MixerTest, FadeToStopGivesSilenceAfterItsTime) {
  const auto bytes = tune(2);
  const AudioHandle h = loadAndPlay(bytes, 100);
  renderBuffer<float>();
  mixer.slideVolume(h, kFadeToStop, 50);
  clock.advanceMs(60);
  const auto out = renderBuffer<float>();
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  EXPECT_FALSE(mixer.isPlaying(h));
}

TEST_F(MixerTest, NewVolumeEndsARunningSlide) {
  const auto bytes = tune(1);
  const AudioHandle h = loadAndPlay(bytes, 0);
  mixer.slideVolume(h, 100, 1000);
  clock.advanceMs(300);
  EXPECT_TRUE(mixer.isSliding(h));
  mixer.setVolume(h, 10);
  EXPECT_FALSE(mixer.isSliding(h));
  clock.advanceMs(300);
  EXPECT_DOUBLE_EQ(mixer.volumeNow(h), 10.0);
}

// The end report comes once, in the buffer in which the song ends, to the
// window given, with the message given.
TEST_F(MixerTest, EndReportComesOnceWithinTheLastBuffer) {
  const auto bytes = tune(1, 7);
  auto ref = referenceModule(bytes);
  const std::size_t songFrames = renderAll<float>(*ref).size() / 2;
  ASSERT_GT(songFrames, 20000u);

  mixer.setEndWindow(kWindow);
  const AudioHandle h = loadAndPlay(bytes, 100);
  ASSERT_NE(mixer.armEndReport(h, moduleEndMessage, 7), 0u);
  std::size_t rendered = 0;
  std::size_t reportedAfter = 0;
  for (int b = 0; b < 200; ++b) {
    renderBuffer<float>();
    rendered += kBuf;
    if (poster.count() == 1 && reportedAfter == 0) reportedAfter = rendered;
  }
  const auto posted = poster.posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].window, kWindow);
  EXPECT_EQ(posted[0].message, moduleEndMessage);
  EXPECT_EQ(posted[0].wParam, WParam(h));
  EXPECT_EQ(posted[0].lParam, 7);
  // The buffer that carried the report contains the song's last frame or
  // starts right at it.
  EXPECT_GE(reportedAfter, songFrames);
  EXPECT_LE(reportedAfter, songFrames + kBuf);
  EXPECT_FALSE(mixer.isPlaying(h));
}

TEST_F(MixerTest, NoEndReportUnlessArmedAndNoneAfterFree) {
  const auto bytes = tune(1, 3, 2);
  const AudioHandle quiet = loadAndPlay(bytes, 100);
  const AudioHandle freed = loadAndPlay(bytes, 100);
  mixer.armEndReport(freed, moduleEndMessage, 0);
  renderBuffer<float>();
  mixer.free(freed);
  for (int b = 0; b < 100; ++b) renderBuffer<float>();
  EXPECT_FALSE(mixer.isPlaying(quiet));  // it did reach its end
  EXPECT_EQ(poster.count(), 0u);
}

TEST_F(MixerTest, PlayAgainRestartsFromTheBeginning) {
  const auto bytes = tune(1, 15);
  auto ref = referenceModule(bytes);
  const auto expected = renderAll<float>(*ref);
  const AudioHandle h = loadAndPlay(bytes, 100);
  mixer.armEndReport(h, moduleEndMessage, 0);
  for (int b = 0; b < 150; ++b) renderBuffer<float>();
  ASSERT_EQ(poster.count(), 1u);
  ASSERT_TRUE(mixer.play(h));
  const auto again = renderBuffer<float>();
  int different = 0;
  for (std::size_t i = 0; i < again.size(); ++i) different += std::abs(again[i] - expected[i]) > 1e-4f;
  EXPECT_EQ(different, 0);
}

// Pause: silence, no module advances, and playback resumes exactly where it
// stopped.
TEST_F(MixerTest, PauseKeepsPosition) {
  const auto bytes = tune(2);
  auto ref = referenceModule(bytes);
  const AudioHandle h = loadAndPlay(bytes, 100);
  std::vector<float> want(kBuf * 2);
  for (int b = 0; b < 20; ++b) {
    ref->read_interleaved_stereo(44100, kBuf, want.data());
    renderBuffer<float>();
  }
  const double position = mixer.positionSeconds(h);
  EXPECT_GT(position, 0.4);
  mixer.setPaused(true);
  for (int b = 0; b < 50; ++b) {
    const auto out = renderBuffer<float>();
    ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  }
  EXPECT_DOUBLE_EQ(mixer.positionSeconds(h), position);
  mixer.setPaused(false);
  for (int b = 0; b < 5; ++b) {
    ref->read_interleaved_stereo(44100, kBuf, want.data());
    const auto got = renderBuffer<float>();
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], want[i]) << b << " " << i;
  }
}

// Calls with 0, freed or never-issued handles do nothing and leave the live
// module alone.
TEST_F(MixerTest, StaleHandlesAreHarmless) {
  const auto bytes = tune(1);
  const AudioHandle freed = loadAndPlay(bytes, 50);
  ASSERT_TRUE(mixer.free(freed));
  const AudioHandle live = loadAndPlay(bytes, 30);
  for (AudioHandle h : {AudioHandle{0}, freed, live + 1, AudioHandle{0xFFFFFFFFu}}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(mixer.setVolume(h, 90));
    EXPECT_FALSE(mixer.slideVolume(h, 90, 100));
    EXPECT_FALSE(mixer.isSliding(h));
    EXPECT_FALSE(mixer.play(h));
    EXPECT_EQ(mixer.armEndReport(h, moduleEndMessage, 0), 0u);
    EXPECT_FALSE(mixer.free(h));
    EXPECT_FALSE(mixer.isPlaying(h));
  }
  EXPECT_EQ(mixer.loadedCount(), 1u);
  EXPECT_DOUBLE_EQ(mixer.volumeNow(live), 30.0);
  EXPECT_FALSE(mixer.isSliding(live));
  EXPECT_TRUE(mixer.isPlaying(live));
}

TEST_F(MixerTest, HandlesAreNeverZeroNorReused) {
  const auto bytes = tune(1);
  std::set<AudioHandle> seen;
  for (int i = 0; i < 200; ++i) {
    const AudioHandle h = mixer.load(bytes.data(), bytes.size());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(seen.insert(h).second) << "handle " << h << " reused";
    if (i % 3 != 0) mixer.free(h);
  }
  EXPECT_EQ(mixer.loadedCount(), 67u);
}

// Several modules at once are summed.
TEST_F(MixerTest, PlayingModulesAreSummed) {
  const auto a = tune(1);
  const auto b = tune(2, 10, 4);
  auto refA = referenceModule(a);
  auto refB = referenceModule(b);
  loadAndPlay(a, 50);
  loadAndPlay(b, 25);
  std::vector<float> wa(kBuf * 2), wb(kBuf * 2);
  for (int n = 0; n < 10; ++n) {
    refA->read_interleaved_stereo(44100, kBuf, wa.data());
    refB->read_interleaved_stereo(44100, kBuf, wb.data());
    const auto got = renderBuffer<float>();
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], wa[i] * 0.5f + wb[i] * 0.25f, 1e-6f);
  }
}

}  // namespace
}  // namespace lumi::audiotest

namespace lumi::audiotest {
namespace {

// An output at another rate (a browser's 48 kHz): modules render at that
// rate, and a slide keeps its length in time, not in frames.
TEST_F(MixerTest, OtherRateRendersAtThatRateAndSlidesKeepTheirTime) {
  constexpr int kRate = 48000;
  mixer.setSampleRate(kRate);
  for (int bogus : {0, 4000, 1000000}) mixer.setSampleRate(bogus);
  EXPECT_EQ(mixer.sampleRate(), kRate);
  const auto bytes = tune(2);
  auto ref = referenceModule(bytes);
  const AudioHandle h = loadAndPlay(bytes, 50);
  std::vector<float> want(kBuf * 2), got(kBuf * 2);
  auto step = [&] {
    ASSERT_EQ(ref->read_interleaved_stereo(kRate, kBuf, want.data()), kBuf);
    mixer.render(got.data(), kBuf);
    clock.us += static_cast<std::int64_t>(double(kBuf) * 1e6 / kRate);
  };
  for (int b = 0; b < 10; ++b) {
    step();
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(got[i], want[i] * 0.5f, 1e-6f) << i;
  }
  // 0.5 to 0 over 100 ms (4800 frames at 48 kHz), frame by frame.
  ASSERT_TRUE(mixer.slideVolume(h, 0, 100));
  int checked = 0;
  for (int b = 0; b < 5; ++b) {
    step();
    for (std::size_t f = 0; f < kBuf; ++f) {
      const double at = double(b) * kBuf + double(f);
      const double gain = at >= 4800 ? 0.0 : 0.5 * (1.0 - at / 4800.0);
      for (int c = 0; c < 2; ++c) {
        const float w = want[2 * f + c];
        if (std::abs(w) < 0.05f) continue;
        ASSERT_NEAR(got[2 * f + c] / w, gain, 2e-3) << "frame " << at;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000);
  // Frames 4800 on are silent: buffer 4 (4096..5119) holds the slide's end.
  double heard = 0, wanted = 0;
  for (std::size_t f = 4800 - 4096 + 1; f < kBuf; ++f) {
    heard += std::abs(got[2 * f]) + std::abs(got[2 * f + 1]);
    wanted += std::abs(want[2 * f]) + std::abs(want[2 * f + 1]);
  }
  EXPECT_GT(wanted, 1.0) << "the tune was silent where the slide ends";
  EXPECT_LT(heard, 1e-3) << "sound after the slide's 100 ms";
  EXPECT_FALSE(mixer.isSliding(h));
}

}  // namespace
}  // namespace lumi::audiotest
