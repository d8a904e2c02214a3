/*
 * Plays through the transport controls on a fake audio library and a fake platform. Keys, clicks,
 * timer ticks and end reports go in through the harness; the results are read from the core's
 * state, from the fake's record of calls and from the bytes it was given to load. Each test takes
 * its harness to a known page first, since the same input means different things before and after
 * the first start. Simulated time must then run on for fades and slides to finish and for old
 * channels to be freed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>

#include "assets/asset_table.h"
#include "audio/track_loader.h"
#include "tests/core/frame_checks.h"
#include "tests/support/harness.h"

namespace lumi {
namespace {

using testing::fixtureModuleBytes;
using testing::Harness;

// The bytes the fake library was given for a handle, as text.
std::string playedBytes(Harness& h, AudioHandle handle) {
  auto it = h.audio.channels.find(handle);
  // A handle the fake does not hold, for instance one already freed, gives empty text.
  if (it == h.audio.channels.end()) return "";
  return std::string(it->second.bytes.begin(), it->second.bytes.end());
}

TEST(Playback, AnyTransportInputBeforeTheFirstStartPlaysTrackOne) {
  // Each lambda has its own type; the unary plus turns them all into the same function pointer
  // type, which the braced list needs.
  for (auto input : {+[](Harness& h) { h.chr('5'); }, +[](Harness& h) { h.key(VK_RIGHT); },
                     +[](Harness& h) { h.key(VK_LEFT); }, +[](Harness& h) { h.chr(' '); },
                     +[](Harness& h) { h.press(240, 350); }}) {
    Harness h;
    h.useFixtureMusic();
    h.startUp();
    h.pump();
    input(h);
    // Tracks count from 0. Once playback has started, '5' would choose index 4 and Left would wrap
    // to 6, but the first input starts index 0 in every case.
    EXPECT_EQ(h.d().currentTrack, 0);
    EXPECT_EQ(h.d().playbackStarted, 1);
    EXPECT_EQ(h.d().volume, 100);
    EXPECT_EQ(playedBytes(h, h.audio.lastLoaded), fixtureModuleBytes(0));
    EXPECT_EQ(h.state(), TextFadeOut);
  }
}

TEST(Playback, StepsWrapAndNeverReachTheBonus) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  struct Step { std::function<void()> input; int track; };
  // The steps build on each other. Left from 0 goes to 6 and Right from 6 to 0, so index 7, the
  // bonus, is skipped both ways. The second '4' chooses the track already playing, which is loaded
  // afresh. The two clicks step back and forward.
  const Step steps[] = {{[&] { h.key(VK_LEFT); }, 6}, {[&] { h.key(VK_RIGHT); }, 0},
                        {[&] { h.chr('4'); }, 3},     {[&] { h.chr('4'); }, 3},
                        {[&] { h.press(240, 285); }, 2}, {[&] { h.press(240, 350); }, 3}};
  for (const Step& s : steps) {
    // Read before the input, because the input loads the next module and replaces lastLoaded.
    AudioHandle before = h.audio.lastLoaded;
    s.input();
    EXPECT_EQ(h.d().currentTrack, s.track);
    EXPECT_TRUE(h.audio.hasCall("slide " + std::to_string(before) + " -1 0 -101 200"));
    EXPECT_EQ(playedBytes(h, h.audio.lastLoaded), fixtureModuleBytes(s.track));
    EXPECT_EQ(h.state(), TextFadeOut);
    h.runFor(1200);
    EXPECT_EQ(h.audio.channels.count(before), 0u);  // faded out, then freed
    EXPECT_TRUE(h.audio.channels.at(h.audio.lastLoaded).playing);
  }
}

TEST(Playback, TrackFivePlaysTheCompiledInModuleOnlyWhenItsFileChecksOut) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  h.chr('5');
  ASSERT_EQ(h.d().currentTrack, 4);
  // The file on disk is only checked; the bytes handed to the library are those built into the
  // program.
  std::string compiled(reinterpret_cast<const char*>(track5Module.data), track5Module.byteCount);
  EXPECT_EQ(playedBytes(h, h.audio.lastLoaded), compiled);

  // One byte changed: nothing plays, but the page still changes.
  std::string path = platformPath(h.d().trackFiles[4].path);
  std::string bytes = fixtureModuleBytes(4);
  // A single flipped bit always changes a CRC-32, so the file can no longer match its expected
  // checksum.
  bytes[10] ^= 1;
  std::ofstream(path, std::ios::binary) << bytes;
  int loads = h.audio.countCalls("load ");
  h.chr('5');
  EXPECT_EQ(h.audio.countCalls("load "), loads);
  EXPECT_EQ(h.d().currentTrack, 4);
  EXPECT_EQ(h.state(), TextFadeOut);

  // Missing file: the same.
  std::filesystem::remove(platformPath(h.d().trackFiles[2].path));
  h.chr('3');
  EXPECT_EQ(h.audio.countCalls("load "), loads);
  EXPECT_EQ(h.d().currentTrack, 2);
}

// The pieces are well under 1 MiB: a file over 4 MiB is refused from its size
// alone, whatever its checksum, at no visible cost; 4 MiB itself is read.
TEST(Playback, AFileOverFourMiBIsRefusedFromItsSize) {
  struct Case {
    long long bytes;
    bool plays;
  };
  // The limit itself and one byte more pin the boundary; the two larger sizes would show up in the
  // elapsed time if the file were read before being refused.
  const Case cases[] = {{kMaxModuleFileBytes, true},
                        {kMaxModuleFileBytes + 1, false},
                        {64LL * 1024 * 1024, false},
                        {1LL << 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Harness h;
    h.useFixtureMusic();
    h.reachTextShown();
    // Zero bytes (a sparse file) whose checksum the table expects.
    const std::string path = platformPath(h.d().trackFiles[1].path);
    // Cutting the file to nothing first makes the regrown file all zeros; otherwise the old module
    // bytes would stay at its start and the checksum below would not fit.
    std::filesystem::resize_file(path, 0);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.bytes));
    // With a matching checksum, size is the only ground for refusal. The largest case keeps its
    // old checksum, since a buffer of 1 TiB is out of reach.
    if (c.bytes <= 64LL * 1024 * 1024) {
      std::vector<std::uint8_t> zeros(static_cast<size_t>(c.bytes), 0);
      h.d().trackFiles[1].expectedCrc = crc32Of(zeros.data(), static_cast<long>(zeros.size()));
    }
    const int loads = h.audio.countCalls("load ");
    ::testing::internal::CaptureStderr();
    // The clock starts after the checksum of the zeros has been computed, so only the handling of
    // the key is timed.
    const auto before = std::chrono::steady_clock::now();
    h.chr('2');
    const auto took = std::chrono::steady_clock::now() - before;
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The page changes whether or not the file is accepted.
    EXPECT_EQ(h.d().currentTrack, 1);
    if (c.plays) {
      EXPECT_EQ(h.audio.countCalls("load "), loads + 1);
      continue;
    }
    EXPECT_EQ(h.audio.countCalls("load "), loads);
    EXPECT_EQ(err, "lumivorten: " + path + ": too large to be a module\n");
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 100)
        << "a refused file costs no visible time";
  }
}

TEST(Playback, ModuleEndsAdvanceAndUnlockTheBonus) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  // Each round ends track i and moves on to i + 1; after index 6 the remainder gives 0 and not the
  // bonus. The check at the top of the round shows that six finished tracks are not yet enough.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(h.d().allPlayed, 0);
    // musicChannel is read anew in each round because every advance loads another module, and an
    // end report for an old channel is ignored.
    h.send(moduleEndMessage, musicChannel);
    h.runFor(1200);
    EXPECT_EQ(h.d().tracks[i].played, 1);
    EXPECT_EQ(h.d().currentTrack, (i + 1) % 7);
  }
  EXPECT_EQ(h.d().allPlayed, 1);
  // The bonus is unlocked by the other seven; its own flag is not needed.
  EXPECT_EQ(h.d().tracks[7].played, 0);

  // The bonus from the left screw on the list page.
  h.reachListShown();
  int bonusRow = h.d().buttons[6].row + 5, bonusCol = h.d().buttons[6].col + 5;
  h.press(bonusRow, bonusCol);
  EXPECT_EQ(h.d().currentTrack, 7);
  std::string bonus(reinterpret_cast<const char*>(bonusTrackModule.data), bonusTrackModule.byteCount);
  EXPECT_EQ(playedBytes(h, h.audio.lastLoaded), bonus);
  EXPECT_EQ(h.state(), ListSlideOut);
  // The bonus row of the list view now shows the lit picture, sampled down column 50.
  for (int r = 196; r < 214; ++r)
    ASSERT_EQ(h.d().trackListView.image.at(r, 50), h.d().trackListLit.image.at(r, 50));
  h.runFor(800);
  EXPECT_EQ(h.state(), TextSlideIn);
  h.runFor(800);
  EXPECT_EQ(h.state(), TextShown);
  EXPECT_EQ(transition.target, &h.d().tracks[7].textImages[0]);
  h.send(moduleEndMessage, musicChannel);  // the bonus ends: back to track 1
  EXPECT_EQ(h.d().currentTrack, 0);
}

TEST(Playback, BonusButtonIsDeadUntilEverythingPlayed) {
  Harness h;
  h.useFixtureMusic();
  h.reachListShown();
  // The same press that starts the bonus once everything has been played.
  h.press(h.d().buttons[6].row + 5, h.d().buttons[6].col + 5);
  EXPECT_EQ(h.d().currentTrack, 0);
  EXPECT_EQ(h.state(), ListShown);
  // Skipping does not mark a track played.
  h.chr('2');
  EXPECT_EQ(h.d().tracks[0].played, 0);
}

TEST(Playback, PauseBlinksAndATrackChangeResumes) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  h.chr(' ');
  EXPECT_EQ(d.paused, 1);
  EXPECT_TRUE(h.audio.outputPaused);
  EXPECT_EQ(h.platform.timers.count(kBlinkTimer), 1u);
  EXPECT_EQ(h.platform.timers[kBlinkTimer], 400u);
  const Button& b1 = d.buttons[1];
  for (int tick = 0; tick < 4; ++tick) {
    // The tick is sent directly, so no simulated time has to pass. The phase goes 1, 0, 1, 0,
    // beginning with the lit picture.
    h.send(WM_TIMER, kBlinkTimer);
    EXPECT_EQ(d.blinkPhase, (tick + 1) % 2);
    const Image& want = d.blinkPhase ? b1.litImage : b1.unlitImage;
    EXPECT_TRUE(testing::rectEquals(d.frame, b1.row, b1.col, want)) << tick;
  }
  // Changing the track must undo all of the pause: the flag, the stopped output and the blink
  // timer.
  h.key(VK_RIGHT);
  EXPECT_EQ(d.paused, 0);
  EXPECT_FALSE(h.audio.outputPaused);
  EXPECT_EQ(h.platform.timers.count(kBlinkTimer), 0u);
  EXPECT_EQ(d.currentTrack, 1);
}

TEST(Playback, VolumeStepsClampAndUnmute) {
  Harness h;
  h.useFixtureMusic();
  h.reachTextShown();
  MusicDisk& d = h.d();
  h.chr('+');
  EXPECT_EQ(d.volume, 100);
  h.chr('m');
  EXPECT_EQ(d.muted, 1);
  EXPECT_EQ(h.audio.musicVolume, 0);
  h.chr('m');
  EXPECT_EQ(h.audio.musicVolume, 100);
  h.chr('m');
  // Steps of 5 reach 0 from 100 after twenty presses; the other five check that the volume stops
  // there. The mute set just before ends on the way.
  for (int i = 0; i < 25; ++i) h.chr('-');
  EXPECT_EQ(d.volume, 0);
  EXPECT_EQ(d.muted, 0);  // a volume change unmutes
  // The equals key raises the volume like plus, by one step of 5.
  h.chr('=');
  EXPECT_EQ(d.volume, 5);
  EXPECT_EQ(h.audio.musicVolume, 5);
  EXPECT_EQ(lastDotRow, 91);  // 211.5 degrees
}

TEST(Crc32, KnownValues) {
  const std::string check = "123456789";
  // 0xCBF43926 is the standard check value of CRC-32 for these nine digits.
  EXPECT_EQ(crc32Of(reinterpret_cast<const std::uint8_t*>(check.data()), 9), 0xCBF43926u);
  EXPECT_EQ(crc32Of(nullptr, 0), 0u);
  EXPECT_EQ(crcTable[1], 0x77073096u);
  // The lowest n bits are mirrored: with n = 8, bit 0 moves to bit 7.
  EXPECT_EQ(reflectBits(0x1, 8), 0x80u);
  EXPECT_EQ(reflectBits(0x1F0, 8), 0x0Fu);  // bits above n are dropped
  EXPECT_EQ(reflectBits(5, 0), 0u);
  EXPECT_EQ(platformPath("music\\1 - Copper Morning.mod"), "music/1 - Copper Morning.mod");
}

}  // namespace
}  // namespace lumi
