// The whole musicdisk from outside: the built program on an Xvfb server of
// its own (depth 24), run from a directory holding music/, with SDL's disk
// audio driver writing what would be heard to a file. Input goes in through
// xdotool; the sound is checked against the modules rendered here with the
// program's own settings, the screen against the frames the program composed
// (LUMI_FRAME_DUMP), and the CPU time through /proc.
//
// Times: the program's timers run on the wall clock, and the disk driver
// paces itself only roughly (each buffer waits a fixed 23 ms after it was
// mixed, so the file runs some per cent slower than the clock). A sample's
// moment is therefore taken as the moment the file grew to hold it, which a
// watch thread records every 2 ms; the capture's own timeline (samples /
// 44100) is printed beside it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/sound_match.h"
#include "tests/support/x_session.h"

namespace {

using lumi::e2e::findOpening;
using lumi::e2e::firstSound;
using lumi::e2e::fitAt;
using lumi::e2e::frameCount;
using lumi::e2e::kRate;
using lumi::e2e::Placement;
using lumi::e2e::renderOpening;
using lumi::e2e::rms;
using lumi::e2e::Sound;
using namespace lumi::xtest;

constexpr std::size_t kFrameBytes = 2 * sizeof(float);
// The intro: 0.8 s slide and 6 s hold, then track 1 starts.
constexpr double kIntroMs = 6800;
// What counts as sound: anything audible is far above this; the mixer's
// silence is exact zeros.
constexpr float kSilence = 1e-6f;

struct Track {
  const char* file;
  double gain;  // the track's channel volume at full music volume
};
const Track kTrack1{"music/1 - Copper Morning.mod", 0.80};
const Track kTrack2{"music/2 - Paper Lanterns.mod", 0.75};
const char* const kTrack5File = "music/5 - Lumen Drift.mod";

std::string rootPath(const std::string& relative) { return std::string(LUMI_ROOT) + "/" + relative; }

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<XServer>(24);
    ASSERT_NE(server->display(), nullptr) << server->error();
  }
  void TearDown() override { server.reset(); }

  std::unique_ptr<ProgramRun> launch(const std::string& workDir = LUMI_ROOT,
                                     const std::string& driver = "disk") {
    LaunchOptions o;
    o.workDir = workDir;
    o.audioDriver = driver;
    return std::make_unique<ProgramRun>(*server, LUMI_PROGRAM, o);
  }

  // Starts the program and waits for its window and its first frame; the
  // pointer is put outside the window so that nothing is hovered.
  void start(ProgramRun& run, Window* w, Clock::time_point* firstFrame) {
    *w = run.findWindow();
    ASSERT_NE(*w, 0u) << "no window appeared; stderr: " << run.errorOutput();
    ASSERT_TRUE(xdotool(*server, {"mousemove", "5", "5"}));
    // Keys go to the window once the program has given it the input focus
    // (there is no window manager to do so); before that, with the pointer
    // outside, they would go to the root window.
    auto end = Clock::now() + std::chrono::seconds(10);
    ASSERT_TRUE(waitForInputFocus(server->display(), *w)) << "the window never got the input focus";
    std::printf("focus after %.0f ms\n", msBetween(run.started(), Clock::now()));
    while (!run.frames().firstChange(firstFrame)) {
      ASSERT_LT(Clock::now(), end) << "the program presented no frame";
      sleepMs(10);
    }
    std::printf("window after %.0f ms, first frame after %.0f ms\n",
                msBetween(run.started(), Clock::now()), msBetween(run.started(), *firstFrame));
  }

  // Sends a key through xdotool. *sent is when xdotool was done: it sends
  // the key at the end of its run, after 20 to 200 ms of starting up, which
  // are the tool's and not the program's. *calledAt is when it was started:
  // the program cannot have had the key before.
  void key(const char* name, Clock::time_point* sent = nullptr,
           Clock::time_point* calledAt = nullptr) {
    const Clock::time_point called = Clock::now();
    if (calledAt != nullptr) *calledAt = called;
    ASSERT_TRUE(xdotool(*server, {"key", "--delay", "0", name}));
    if (sent != nullptr) *sent = Clock::now();
    std::printf("key %s: xdotool took %.0f ms\n", name, msBetween(called, Clock::now()));
  }

  // The capture frame that was the last one written at `at`.
  static std::size_t frameWrittenBy(const ProgramRun& run, Clock::time_point at) {
    return static_cast<std::size_t>(run.capture().sizeAt(at) / kFrameBytes);
  }
  // When capture frame f reached the file. The file may have been read
  // before the watch saw it grow, so this waits a little for the watch.
  static Clock::time_point whenWritten(const ProgramRun& run, std::size_t f) {
    Clock::time_point at = Clock::time_point::max();
    for (int i = 0; i < 100 && !run.capture().timeOfSize((f + 1) * kFrameBytes, &at); ++i) {
      sleepMs(5);
    }
    return at;
  }

  // Waits until the capture holds sound at or after frame `from`; returns
  // the first sounding frame, or frameCount when none came before `until`.
  static std::size_t waitForSound(const ProgramRun& run, std::size_t from,
                                  Clock::time_point until) {
    for (;;) {
      const Sound s = run.captureSamples();
      const std::size_t f = firstSound(s, from, kSilence);
      if (f < frameCount(s) || Clock::now() > until) return f;
      sleepMs(50);
    }
  }

  // Finds `track`'s opening in the capture between two frames and checks
  // its level; returns the placement.
  static Placement expectOpening(const Sound& capture, const Track& track, std::size_t from,
                                 std::size_t to) {
    const Sound reference = renderOpening(rootPath(track.file), 1.0);
    EXPECT_FALSE(reference.empty()) << track.file;
    const Placement p = findOpening(capture, reference, from, to);
    EXPECT_TRUE(p.found) << track.file << ": its opening is not in the capture between frames "
                         << from << " and " << to << " (best residual " << p.fit.residual << ")";
    if (p.found) {
      EXPECT_NEAR(p.fit.gain, track.gain, 0.02) << track.file;
    }
    std::printf("%s: opening at capture frame %zu (%.3f s of capture), gain %.4f, residual %.2g\n",
                track.file, p.frame, double(p.frame) / kRate, p.fit.gain, p.fit.residual);
    return p;
  }

  std::unique_ptr<XServer> server;
};

// Silence through the intro, then track 1 from its first sample on; Right
// then brings track 2: track 1 fades to silence and track 2's opening starts
// within 0.3 s of the key.
TEST_F(EndToEnd, SilentIntroThenTrackOneThenRightBringsTrackTwo) {
  auto run = launch();
  Window w = 0;
  Clock::time_point firstFrame;
  ASSERT_NO_FATAL_FAILURE(start(*run, &w, &firstFrame));

  // The music starts when the intro ends.
  const std::size_t onset = waitForSound(
      *run, 0, firstFrame + std::chrono::milliseconds(static_cast<int>(kIntroMs) + 4000));
  Sound capture = run->captureSamples();
  ASSERT_LT(onset, frameCount(capture))
      << "no sound within 4 s after the intro's end (do the files in music/ match the "
         "checksums the program was built with?)";
  const Clock::time_point onsetAt = whenWritten(*run, onset);
  Clock::time_point captureStart;
  ASSERT_TRUE(run->capture().firstChange(&captureStart));
  std::printf("sound from capture frame %zu: %.3f s of capture, written %.0f ms after start, "
              "%.0f ms after the first frame (capture began %.0f ms after start)\n",
              onset, double(onset) / kRate, msBetween(run->started(), onsetAt),
              msBetween(firstFrame, onsetAt), msBetween(run->started(), captureStart));
  // The output ran silent through the intro (the capture began during it) ...
  EXPECT_LT(msBetween(run->started(), captureStart), 2000.0);
  EXPECT_GE(double(onset) / kRate, 4.0) << "too little silence was written before the music";
  // ... and no sound came before 6.8 s had passed since the process began,
  // nor later than 1 s after 6.8 s from its first frame.
  EXPECT_GE(msBetween(run->started(), onsetAt), kIntroMs);
  EXPECT_LE(msBetween(firstFrame, onsetAt), kIntroMs + 1000);
  // Clearly above silence over its first second.
  for (int i = 0; i < 50 && frameCount(capture) < onset + kRate; ++i) {
    sleepMs(100);
    capture = run->captureSamples();
  }
  const double firstSecond = rms(capture, onset, onset + kRate);
  std::printf("level over the first second of music %.4f\n", firstSecond);
  EXPECT_GT(firstSecond, 1e-3);

  // One second into the piece, Right.
  while (Clock::now() < onsetAt + std::chrono::milliseconds(1000)) sleepMs(10);
  Clock::time_point rightCalled, rightAt;
  ASSERT_NO_FATAL_FAILURE(key("Right", &rightAt, &rightCalled));
  sleepMs(1500);
  capture = run->captureSamples();
  // Everything written before xdotool started precedes the key.
  const std::size_t beforeRight = frameWrittenBy(*run, rightCalled);

  // Track 1 played from its opening on, sample for sample, until the key;
  // then it departed from its render (the fade began).
  const Placement one = expectOpening(capture, kTrack1, onset > 4096 ? onset - 4096 : 0, onset + 1024);
  ASSERT_TRUE(one.found);
  std::size_t departure = frameCount(capture);
  {
    const Sound reference =
        renderOpening(rootPath(kTrack1.file), double(beforeRight - one.frame) / kRate + 1.5);
    int blocks = 0;
    for (std::size_t k = 1024; one.frame + k + 4096 <= beforeRight; k += 4096, ++blocks) {
      const auto fit = fitAt(capture, one.frame + k, reference, k, 4096);
      ASSERT_LT(fit.residual, 1e-4) << "track 1 departs from its render " << double(k) / kRate
                                    << " s into the piece";
      ASSERT_NEAR(fit.gain, one.fit.gain, 0.005 * one.fit.gain);
    }
    std::printf("track 1 matched its render in %d blocks of 4096 frames up to the key\n", blocks);
    EXPECT_GE(blocks, 5);
    for (std::size_t f = beforeRight; f + 256 <= frameCount(capture) && departure == frameCount(capture);
         f += 64) {
      const auto fit = fitAt(capture, f, reference, f - one.frame, 256);
      if (fit.residual > 1e-4 || std::fabs(fit.gain - one.fit.gain) > 0.01 * one.fit.gain) {
        departure = f;
      }
    }
  }
  ASSERT_LT(departure, frameCount(capture)) << "track 1 went on unchanged after Right";
  const double departureMs = msBetween(rightAt, whenWritten(*run, departure));

  // Track 2's opening, at most 0.3 s after the key.
  const Placement two = expectOpening(capture, kTrack2, beforeRight, beforeRight + kRate);
  ASSERT_TRUE(two.found);
  const double delayMs = msBetween(rightAt, whenWritten(*run, two.frame));
  std::printf("Right (sent %.0f ms after xdotool started): track 1 departed from its render in "
              "output written %.0f ms after the key, track 2's first samples %.0f ms after it "
              "(%.0f ms of capture after the departure)\n",
              msBetween(rightCalled, rightAt), departureMs, delayMs,
              double(two.frame - departure) * 1000.0 / kRate);
  EXPECT_LE(departureMs, 100.0);
  EXPECT_LE(delayMs, 300.0);
  // In between, track 1 faded to near silence: the last 10 ms before track
  // 2 hold under a tenth of track 1's level in the 0.2 s before the key.
  const double before = rms(capture, beforeRight - kRate / 5, beforeRight);
  const double tail = rms(capture, two.frame - kRate / 100, two.frame);
  std::printf("level before the key %.4f, in the 10 ms before track 2 %.5f\n", before, tail);
  EXPECT_GT(before, 1e-3);
  EXPECT_LT(tail, before / 10);
}

// With a byte of sample data changed in track 1's and track 5's files (the
// files still parse as modules; only their checksum tells), those tracks
// play nothing, stderr says so, and the programme goes on: once a silent
// track's text has faded in, the next track plays; Escape still ends it with
// code 0.
TEST_F(EndToEnd, AlteredModuleFilePlaysNothingAndTheProgramGoesOn) {
  TempDir work("lumi-e2e-music");
  ASSERT_FALSE(work.path().empty());
  namespace fs = std::filesystem;
  fs::copy(rootPath("music"), work.path() + "/music", fs::copy_options::recursive);
  for (const char* file : {kTrack1.file, kTrack5File}) {
    std::fstream f(work.path() + "/" + file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.is_open()) << file;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    ASSERT_GT(size, 200);
    char byte = 0;
    f.seekg(size - 100);
    f.read(&byte, 1);
    byte = static_cast<char>(byte ^ 0x01);
    f.seekp(size - 100);
    f.write(&byte, 1);
    ASSERT_TRUE(f.good()) << file;
  }
  // The altered bytes would still play if nothing checked them.
  ASSERT_FALSE(renderOpening(work.path() + "/" + kTrack1.file, 0.1).empty());

  auto run = launch(work.path());
  Window w = 0;
  Clock::time_point firstFrame;
  ASSERT_NO_FATAL_FAILURE(start(*run, &w, &firstFrame));
  sleepMs(4000);
  const std::vector<std::uint32_t> introFrame = run->lastFrame();
  // Track 1's text fades in over 0.4 s + 0.7 s after the intro's end, in
  // silence; then track 2 follows by itself.
  const Clock::time_point introEnd = firstFrame + std::chrono::milliseconds(int(kIntroMs));
  while (Clock::now() < introEnd + std::chrono::milliseconds(3000)) sleepMs(10);
  ASSERT_TRUE(run->waitSteady(500, 5000));
  Sound capture = run->captureSamples();
  const std::size_t silentUntil = frameWrittenBy(*run, introEnd + std::chrono::milliseconds(1000));
  std::printf("capture: %.2f s, first sound at frame %zu of %zu; silent at least until %zu\n",
              double(frameCount(capture)) / kRate, firstSound(capture, 0, kSilence),
              frameCount(capture), silentUntil);
  EXPECT_GE(double(frameCount(capture)) / kRate, kIntroMs / 1000 + 1.0)
      << "the output did not keep running";
  EXPECT_GE(firstSound(capture, 0, kSilence), silentUntil) << "track 1 made a sound";
  expectOpening(capture, kTrack2, silentUntil, frameCount(capture));
  // The screen flow went on: frames after the intro, a new text, on screen.
  const int framesAfter = run->frames().changesBetween(introEnd, Clock::now());
  std::printf("frames seen after the intro's end: %d\n", framesAfter);
  EXPECT_GT(framesAfter, 0);
  const std::vector<std::uint32_t> textFrame = run->lastFrame();
  EXPECT_NE(textFrame, introFrame);
  std::string first;
  EXPECT_EQ(differingPixels(screenshot(server->display(), w), textFrame, &first), 0) << first;

  // "5": track 5's file is altered too, so after track 2's fade there is
  // silence while track 5's text changes, although track 5 plays a
  // compiled-in module in its place.
  Clock::time_point fiveAt;
  ASSERT_NO_FATAL_FAILURE(key("5", &fiveAt));
  sleepMs(1500);
  capture = run->captureSamples();
  const std::size_t silentFrom = frameWrittenBy(*run, fiveAt + std::chrono::milliseconds(400));
  const std::size_t silentTo = frameWrittenBy(*run, fiveAt + std::chrono::milliseconds(1000));
  std::printf("after \"5\": %.2f s of capture checked for silence\n",
              double(silentTo - silentFrom) / kRate);
  EXPECT_GE(silentTo - silentFrom, std::size_t(kRate / 2));
  EXPECT_GE(firstSound(capture, silentFrom, kSilence), silentTo) << "track 5 made a sound";

  ASSERT_NO_FATAL_FAILURE(key("Escape"));
  int status = 0;
  ASSERT_TRUE(run->ended(5000, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // One line for each altered file, naming it and the reason.
  const std::string err = run->errorOutput();
  std::printf("stderr: %s", err.c_str());
  EXPECT_EQ(err, std::string("lumivorten: ") + kTrack1.file + ": does not match its checksum\n" +
                     "lumivorten: " + kTrack5File + ": does not match its checksum\n");
}

// The screen shows exactly the frames the program composed, in IntroHold
// (where the knob dot moves: the screenshot must equal the frame presented
// just before it or the one just after), in TextShown and in ListShown.
TEST_F(EndToEnd, ScreenShowsTheComposedFrameInEachPageState) {
  auto run = launch();
  Window w = 0;
  Clock::time_point firstFrame;
  ASSERT_NO_FATAL_FAILURE(start(*run, &w, &firstFrame));
  Display* d = server->display();

  // IntroHold: from 0.8 s to 6.8 s after the intro began.
  while (Clock::now() < firstFrame + std::chrono::milliseconds(2500)) sleepMs(10);
  std::vector<std::uint32_t> hold;
  bool matched = false;
  for (int attempt = 1; attempt <= 3 && !matched; ++attempt) {
    const std::vector<std::uint32_t> before = run->lastFrame();
    const std::vector<std::uint32_t> shot = screenshot(d, w);
    const std::vector<std::uint32_t> after = run->lastFrame();
    ASSERT_LT(msBetween(firstFrame, Clock::now()), 6500.0) << "IntroHold was over";
    std::string first1, first2;
    const int offBefore = differingPixels(shot, before, &first1);
    const int offAfter = differingPixels(shot, after, &first2);
    std::printf("IntroHold attempt %d at %.0f ms: %d pixels off the frame before, %d off the frame "
                "after\n",
                attempt, msBetween(firstFrame, Clock::now()), offBefore, offAfter);
    matched = offBefore == 0 || offAfter == 0;
    if (!matched && attempt == 3) ADD_FAILURE() << first1 << " / " << first2;
    hold = shot;
  }

  // TextShown, after the first track's text has faded in.
  while (Clock::now() < run->started() + std::chrono::milliseconds(9000)) sleepMs(10);
  ASSERT_TRUE(run->waitSteady(1000, 10000)) << "the description page never came to rest";
  const std::vector<std::uint32_t> text = run->lastFrame();
  std::string first;
  EXPECT_EQ(differingPixels(screenshot(d, w), text, &first), 0) << first;
  EXPECT_NE(differingPixels(hold, text, &first), 0) << "the page did not change after the intro";

  // ListShown: "p" slides the description out and the list in (1.6 s).
  ASSERT_NO_FATAL_FAILURE(key("p"));
  sleepMs(2000);
  ASSERT_TRUE(run->waitSteady(500, 10000)) << "the list page never came to rest";
  const std::vector<std::uint32_t> list = run->lastFrame();
  EXPECT_EQ(differingPixels(screenshot(d, w), list, &first), 0) << first;
  EXPECT_NE(differingPixels(text, list, &first), 0) << "the list page did not appear";
}

// Escape while a track plays: the piece fades out over 0.4 s instead of
// breaking off, and the process ends with code 0.
TEST_F(EndToEnd, EscapeFadesTheMusicOutAndEndsWithCodeZero) {
  auto run = launch();
  Window w = 0;
  Clock::time_point firstFrame;
  ASSERT_NO_FATAL_FAILURE(start(*run, &w, &firstFrame));
  // Space starts track 1 at once.
  ASSERT_NO_FATAL_FAILURE(key("space"));
  const std::size_t onset = waitForSound(*run, 0, Clock::now() + std::chrono::seconds(5));
  ASSERT_LT(onset, frameCount(run->captureSamples())) << "no sound within 5 s after space";
  const Clock::time_point onsetAt = whenWritten(*run, onset);
  while (Clock::now() < onsetAt + std::chrono::milliseconds(1000)) sleepMs(10);

  Clock::time_point escapeCalled, escapeAt;
  ASSERT_NO_FATAL_FAILURE(key("Escape", &escapeAt, &escapeCalled));
  int status = 0;
  ASSERT_TRUE(run->ended(5000, &status)) << "still running 5 s after Escape";
  const double tookMs = msBetween(escapeAt, Clock::now());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const Sound capture = run->captureSamples();
  const std::size_t atEscape = frameWrittenBy(*run, escapeCalled);
  const std::size_t end = frameCount(capture);
  ASSERT_GT(atEscape, std::size_t(kRate / 5));
  const double level = rms(capture, atEscape - kRate / 5, atEscape);
  const double finalLevel = rms(capture, end > 256 ? end - 256 : 0, end);
  std::printf("ended %.0f ms after Escape; %.0f ms of sound written after it; level %.4f before "
              "the key, %.5f in the last 256 frames\n",
              tookMs, double(end - atEscape) * 1000.0 / kRate, level, finalLevel);
  EXPECT_GT(level, 1e-3);
  // The fade takes 0.4 s of output, and it ends near silence.
  EXPECT_GE(double(end - atEscape) / kRate, 0.3);
  EXPECT_LT(finalLevel, level * 0.15);
}

// CPU time of the whole process over 5 s: paused on the steady description
// page at most 1 % of one core; playing a track at most 5 %. Run on the disk
// driver, where the capture shows the output's state, and on the dummy
// driver, which consumes the sound at the same pace without writing it
// anywhere. The disk driver's thread also writes a file per 23 ms buffer
// (also while paused), work that a real device does not have: on that run
// the driver's thread is left out of the count, and the dummy run counts
// every thread, the sound output's included.
class CpuUse : public EndToEnd, public ::testing::WithParamInterface<std::string> {};

TEST_P(CpuUse, StaysLowPausedAndPlaying) {
  const std::string driver = GetParam();
  const bool captured = driver == "disk";
  auto run = launch(LUMI_ROOT, driver);
  Window w = 0;
  Clock::time_point firstFrame;
  ASSERT_NO_FATAL_FAILURE(start(*run, &w, &firstFrame));
  ASSERT_NO_FATAL_FAILURE(key("space"));  // starts track 1
  ASSERT_TRUE(run->waitSteady(1000, 10000));
  ASSERT_NO_FATAL_FAILURE(key("space"));  // pauses
  sleepMs(1000);

  struct Case {
    const char* what;
    double maxPercent;
    bool playing;
  };
  const Case cases[] = {{"paused", 1.0, false}, {"playing", 5.0, true}};
  // The CPU time counted: every thread's but the disk driver's (SDL names its
  // sound thread SDLAudioP...) on the disk run.
  auto counted = [&](const std::vector<std::pair<std::string, long long>>& threads) {
    long long total = 0;
    for (const auto& [thread, ns] : threads)
      if (!captured || thread.find(" SDLAudio") == std::string::npos) total += ns;
    return total;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.playing) {
      ASSERT_NO_FATAL_FAILURE(key("space"));  // resumes
      sleepMs(1000);
    }
    const Clock::time_point from = Clock::now();
    const auto threadsBefore = run->cpuNsByThread();
    ASSERT_FALSE(threadsBefore.empty());
    sleepMs(5000);
    const auto threadsAfter = run->cpuNsByThread();
    const long long used = counted(threadsAfter) - counted(threadsBefore);
    const Clock::time_point to = Clock::now();
    const double percent = double(used) / (msBetween(from, to) * 1e6) * 100.0;
    // While paused the pause button blinks (a frame every 0.4 s); while
    // playing on the description page at rest nothing is drawn.
    const int frames = run->frames().changesBetween(from, to);
    std::printf("%s, %s: %.1f ms of CPU over %.0f ms = %.2f %% of a core (limit %.0f %%); %d "
                "frames seen\n",
                driver.c_str(), c.what, double(used) / 1e6, msBetween(from, to), percent,
                c.maxPercent, frames);
    for (const auto& [thread, ns] : threadsAfter) {
      for (const auto& [was, nsBefore] : threadsBefore) {
        if (was == thread && ns > nsBefore) {
          std::printf("  thread %s: %.1f ms\n", thread.c_str(), double(ns - nsBefore) / 1e6);
        }
      }
    }
    if (c.playing) {
      EXPECT_EQ(frames, 0);
    } else {
      EXPECT_GE(frames, 8);
    }
    if (captured) {
      const Sound capture = run->captureSamples();
      const std::size_t a = frameWrittenBy(*run, from), b = frameWrittenBy(*run, to);
      const bool sounded = firstSound(capture, a, kSilence) < b;
      std::printf("  %.2f s of output written, %s\n", double(b - a) / kRate,
                  sounded ? "sounding" : "silent");
      EXPECT_GE(double(b - a) / kRate, 4.5);
      EXPECT_EQ(sounded, c.playing);
    }
    EXPECT_LE(percent, c.maxPercent);
  }
}

// The intro holds for 6 s with its volume fading in, an animation from the
// first frame to the last: frames follow the display's refresh, and the
// process uses at most 15 % of one core meanwhile.
TEST_F(EndToEnd, IntroAnimationIsPacedToTheDisplay) {
  auto run = launch(LUMI_ROOT, "dummy");
  Window w = 0;
  Clock::time_point firstFrame;
  ASSERT_NO_FATAL_FAILURE(start(*run, &w, &firstFrame));
  // The slide-in takes 0.8 s; four seconds of the hold follow it.
  while (Clock::now() < firstFrame + std::chrono::milliseconds(1200)) sleepMs(10);
  const Clock::time_point from = Clock::now();
  const long long before = run->cpuNs();
  ASSERT_GE(before, 0);
  sleepMs(4000);
  const long long used = run->cpuNs() - before;
  const Clock::time_point to = Clock::now();
  const double percent = double(used) / (msBetween(from, to) * 1e6) * 100.0;
  const int frames = run->frames().changesBetween(from, to);
  std::printf("intro hold: %.1f ms of CPU over %.0f ms = %.2f %% of a core; %d frames seen\n",
              double(used) / 1e6, msBetween(from, to), percent, frames);
  EXPECT_GE(frames, 20) << "the intro did not animate";
  // At most one frame per refresh: 60 a second on Xvfb, with some slack
  // for the polling of the frame dump.
  EXPECT_LE(frames, 4 * 66);
  EXPECT_LE(percent, 15.0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CpuUse, ::testing::Values("disk", "dummy"),
                         [](const auto& info) { return info.param; });

}  // namespace
