// The audio library as the program uses it: devices, real-time end reports,
// the exit fade, and calls on stale handles.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/sdl/sdl_output.h"
#include "audio/sound_settings.h"
#include "audio_test_support.h"
#include "mod_builder.h"

namespace lumi::audiotest {
namespace {

using ModulePlayer = audio::SdlModulePlayer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// Drives SdlModulePlayer through its public calls, mostly on the no-sound device, so that a real
// output thread runs without a sound card. Tests load a generated module, set its volume, play it,
// arm an end report and then wait on a RecordingPoster. The poster is declared before the player
// in each test, so it outlives the thread that posts to it. Where sound itself is checked, the
// output is compared with a direct render of the same module. The window handle here is an
// arbitrary value that the tests only pass in and compare.
WindowHandle const kWindow = reinterpret_cast<WindowHandle>(std::uintptr_t{0x77});

double msSince(Clock::time_point t0, Clock::time_point t1) {
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Sets (or clears) an environment variable for one test and restores it.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before the change, because setenv and unsetenv may
    // invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    // An optional keeps "was unset" apart from "was set but empty", so each is restored as it was.
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  // A copy would restore the variable a second time, possibly over a later change.
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

std::vector<std::uint8_t> shortTune() {
  // 8 rows at speed 3: about half a second.
  return testmod::write(testmod::makeTune(1, 7, 3));
}

double durationSeconds(const std::vector<std::uint8_t>& bytes) {
  auto m = audio::openModule(bytes.data(), bytes.size());
  // A module that does not open gives 0, which the timing test's lower bound on the length then
  // catches.
  return m ? m->get_duration_seconds() : 0.0;
}

AudioHandle loadFromMemory(ModulePlayer& player, const std::vector<std::uint8_t>& bytes) {
  // The 0 after the pointer is the byte offset into the buffer; the size follows it.
  return player.loadModule(kLoadFromMemory, bytes.data(), 0, std::uint32_t(bytes.size()),
                           kModuleLoadFlags, 0);
}

// Waits until `count` reports have arrived or the timeout passes.
bool waitForReports(const RecordingPoster& poster, std::size_t count, milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (poster.count() >= count) return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
  // One last look after the deadline, so a report that arrived during the final sleep still
  // counts.
  return poster.count() >= count;
}

TEST(ModulePlayer, ReportsVersionTwoPointTwo) {
  RecordingPoster poster;
  ModulePlayer player(poster);
  EXPECT_EQ(player.version(), 0x00020002u);
}

struct DriverCase {
  const char* driver;
  const char* requested;
  bool allowed;
};
// GoogleTest finds this by argument lookup and uses it in failure messages. Null strings get a
// placeholder because streaming a null char pointer is undefined.
void PrintTo(const DriverCase& c, std::ostream* os) {
  *os << (c.driver ? c.driver : "(none)") << " with SDL_AUDIODRIVER="
      << (c.requested ? c.requested : "(unset)");
}
class DriverRuleTest : public ::testing::TestWithParam<DriverCase> {};
TEST_P(DriverRuleTest, PlaceholderDriversOnlyWhenAskedFor) {
  // The rule is a static function of two strings, so no device is opened and the environment is
  // not read here.
  EXPECT_EQ(ModulePlayer::driverAllowed(GetParam().driver, GetParam().requested), GetParam().allowed);
}
// The pairs fix the matching rule: a placeholder driver must equal a whole entry of the
// comma-separated request, ignoring case. So "alsa,disk" allows disk, while "diskette" does not.
// An empty request counts like an unset one, and a null driver is refused.
INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverRuleTest,
    ::testing::Values(DriverCase{"pulseaudio", nullptr, true}, DriverCase{"alsa", "pipewire", true},
                      DriverCase{"dummy", nullptr, false}, DriverCase{"disk", nullptr, false},
                      DriverCase{"disk", "", false}, DriverCase{"dummy", "disk", false},
                      DriverCase{"disk", "disk", true}, DriverCase{"dummy", "DUMMY", true},
                      DriverCase{"disk", "alsa,disk", true}, DriverCase{"disk", "diskette", false},
                      DriverCase{nullptr, nullptr, false}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and requires them
      // to be unique. The pair disk and "alsa,disk" becomes "disk_alsa_disk_8"; the index keeps
      // names apart even if replacing characters makes two alike.
      std::string name = std::string(info.param.driver ? info.param.driver : "none") + "_" +
                         (info.param.requested ? info.param.requested : "unset");
      for (char& ch : name) {
        // The cast matters because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name + "_" + std::to_string(info.index);
    });

// A device that cannot be opened fails init(-1) cleanly; the program's retry
// on device 0 then works.
TEST(ModulePlayer, DefaultDeviceFailsCleanlyAndNoSoundDeviceWorks) {
  // A driver name that does not exist makes the open fail even on a machine with a sound card.
  EnvGuard driver("SDL_AUDIODRIVER", "no-such-driver");
  RecordingPoster poster;
  ModulePlayer player(poster);
  EXPECT_EQ(player.init(kDefaultDevice, 44100, 0, kWindow), 0);
  EXPECT_EQ(player.output(), ModulePlayer::Output::None);
  // The same player object is used again, so the failed init must leave nothing half open.
  EXPECT_EQ(player.init(kNoSoundDevice, 44100, 0, kWindow), 1);
  EXPECT_EQ(player.output(), ModulePlayer::Output::NoSound);
  EXPECT_EQ(player.init(kNoSoundDevice, 44100, 0, kWindow), 0);  // already open
  EXPECT_EQ(player.free(), 1);
  EXPECT_EQ(player.free(), 0);
  EXPECT_EQ(player.init(kNoSoundDevice, 44100, 0, kWindow), 1);  // open again after free
}

// Without an explicit request, device -1 never ends up on SDL's dummy or disk
// driver: either a real driver opens, or init fails (no sound card here).
TEST(ModulePlayer, DefaultDeviceNeverFallsBackToPlaceholderDrivers) {
  // A value set in the caller's shell would count as an explicit request, so it is cleared first.
  EnvGuard driver("SDL_AUDIODRIVER", nullptr);
  RecordingPoster poster;
  ModulePlayer player(poster);
  const int result = player.init(kDefaultDevice, 44100, 0, kWindow);
  // Both outcomes are valid, since the result depends on the machine; only the state that goes
  // with each is checked.
  if (result == 1) {
    EXPECT_EQ(player.output(), ModulePlayer::Output::Device);
    EXPECT_NE(player.driverName(), "dummy");
    EXPECT_NE(player.driverName(), "disk");
  } else {
    EXPECT_EQ(player.output(), ModulePlayer::Output::None);
    std::printf("[ info ] no sound card: init(-1) failed as expected on this machine\n");
  }
}

// Sound drivers complain on stderr when there is no card (ALSA prints a
// dozen lines); none of that reaches the user's terminal, and stderr works
// as before afterwards.
TEST(ModulePlayer, DriverNoiseStaysOffStderr) {
  EnvGuard driver("SDL_AUDIODRIVER", "alsa");
  // The process id keeps test processes running at the same time out of each other's file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("lumi_audio_stderr_" + std::to_string(::getpid()) + ".txt");
  // Flushed first so that earlier text does not end up in the captured file.
  std::fflush(stderr);
  // Keeps a second descriptor for the real stderr, which is put back after the block.
  const int saved = ::dup(STDERR_FILENO);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  {
    // The inner block destroys the player while stderr still points to the file, so output from
    // its destructor is captured too.
    RecordingPoster poster;
    ModulePlayer player(poster);
    player.init(kDefaultDevice, 44100, 0, kWindow);
    player.free();
    // This marker reaches the file only if the player left descriptor 2 pointing where it was
    // before init.
    std::fputs("after", stderr);
    std::fflush(stderr);
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(file);
  // Without a sound card the program's own line says why, once; nothing the
  // drivers print gets through.
  ASSERT_GE(text.size(), 5u) << text;
  EXPECT_EQ(text.substr(text.size() - 5), "after") << text;
  const std::string own = text.substr(0, text.size() - 5);
  if (!own.empty()) {
    // rfind with position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(own.rfind("lumivorten: ", 0), 0u) << own;
    // The first newline must also be the last character, which means exactly one complete line.
    EXPECT_EQ(own.find('\n'), own.size() - 1) << own;
  }
}

// On the no-sound device a module advances in real time: its end report
// arrives at its song end, later by the time output was paused.
struct TimingCase {
  const char* name;
  // Length of the pause in the middle of the song; 0 means output is not paused at all.
  int pauseMs;
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }
class NoSoundTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(NoSoundTimingTest, EndReportArrivesOnTime) {
  RecordingPoster poster;
  ModulePlayer player(poster);
  ASSERT_EQ(player.init(kNoSoundDevice, 44100, 0, kWindow), 1);
  const auto bytes = shortTune();
  const double songMs = durationSeconds(bytes) * 1000.0;
  // The bounds protect the steps below: the song must still be playing when the pause starts at
  // 100 ms, and the test should stay short.
  ASSERT_GT(songMs, 300.0);
  ASSERT_LT(songMs, 1000.0);
  const AudioHandle h = loadFromMemory(player, bytes);
  ASSERT_NE(h, 0u);
  player.setAttributes(h, kKeepFrequency, 100, kKeepPan);
  // Taken before play, so the measured time cannot come out shorter than the playing time.
  const auto t0 = Clock::now();
  ASSERT_EQ(player.play(h, 0), 1);
  ASSERT_NE(player.setSync(h, kSyncEnd, 0, moduleEndMessage, 0), 0u);
  const int pauseMs = GetParam().pauseMs;
  if (pauseMs > 0) {
    // Lets about 100 ms of the song play first, so the pause falls inside it.
    std::this_thread::sleep_for(milliseconds(100));
    player.pause();
    std::this_thread::sleep_for(milliseconds(pauseMs));
    player.start();
  }
  // The extra two seconds only limit the wait on a slow machine; the real bounds follow.
  ASSERT_TRUE(waitForReports(poster, 1, milliseconds(int(songMs) + pauseMs + 2000)));
  const auto posted = poster.posted();
  const double at = msSince(t0, posted[0].at);
  const double bufferMs = 1000.0 * sound::kDeviceBufferFrames / sound::kSampleRate;
  // Audio is mixed a buffer at a time, ahead of when it would be heard, so the report may come up
  // to two buffers early. Being late is allowed 250 ms for thread scheduling.
  EXPECT_GE(at, songMs + pauseMs - 2 * bufferMs);
  EXPECT_LE(at, songMs + pauseMs + 250.0);
  EXPECT_EQ(posted[0].window, kWindow);
  EXPECT_EQ(posted[0].message, moduleEndMessage);
  // Output keeps running past the song end, so a repeated report would show up in the count.
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(poster.count(), 1u);  // once
}

INSTANTIATE_TEST_SUITE_P(Timing, NoSoundTimingTest,
                         ::testing::Values(TimingCase{"Straight", 0}, TimingCase{"Paused", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// The exit sequence: a fade to stop polled with 1 ms sleeps ends after its
// time, while output runs and while it is paused; with no module it ends at once.
TEST(ModulePlayer, ExitFadeLoopEndsAfterItsTime) {
  RecordingPoster poster;
  ModulePlayer player(poster);
  ASSERT_EQ(player.init(kNoSoundDevice, 44100, 0, kWindow), 1);
  // 128 rows at 0.12 s make 15.36 s, so the 400 ms fade ends the playing and not the end of the
  // song.
  const auto bytes = testmod::write(testmod::makeTune(2));
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    const AudioHandle h = loadFromMemory(player, bytes);
    player.setAttributes(h, kKeepFrequency, 80, kKeepPan);
    player.play(h, 0);
    // With output paused, the fade still has to finish on time, or the loop below would not end.
    if (paused) player.pause();
    const auto t0 = Clock::now();
    ASSERT_EQ(player.slideAttributes(h, kKeepFrequency, kFadeToStop, kKeepPan, 400), 1);
    while (player.isSliding(h)) std::this_thread::sleep_for(milliseconds(1));
    const double took = msSince(t0, Clock::now());
    // One millisecond of slack below the 400 ms; the upper bound leaves room for slow wakeups.
    EXPECT_GE(took, 399.0);
    EXPECT_LE(took, 600.0);
    EXPECT_FALSE(player.mixer().isPlaying(h));
    // The fade stops the module but does not free it, so the handle is still valid here.
    EXPECT_EQ(player.freeModule(h), 1);
    if (paused) player.start();
  }
  const auto t0 = Clock::now();
  // Handle 0 starts no slide, and isSliding then returns 0, so the loop ends on its first test.
  EXPECT_EQ(player.slideAttributes(0, kKeepFrequency, kFadeToStop, kKeepPan, 400), 0);
  while (player.isSliding(0)) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_LT(msSince(t0, Clock::now()), 50.0);
  EXPECT_EQ(player.free(), 1);
  // No end report was armed, so neither the fades nor the frees may post one.
  EXPECT_EQ(poster.count(), 0u);
}

// Loading, fading and freeing modules while the output thread mixes them.
TEST(ModulePlayer, FreeWhilePlayingIsSafe) {
  RecordingPoster poster;
  ModulePlayer player(poster);
  ASSERT_EQ(player.init(kNoSoundDevice, 44100, 0, kWindow), 1);
  // 128 rows at two 20 ms ticks last 5.12 s, far longer than the sleeps below, so modules are
  // freed in mid-song.
  const auto bytes = testmod::write(testmod::makeTune(2, 63, 2));
  // The fixed seed gives the same sleeps and volumes on each run, though thread timing still
  // varies.
  std::mt19937 rng(7);
  std::vector<AudioHandle> all;
  for (int i = 0; i < 60; ++i) {
    const AudioHandle h = loadFromMemory(player, bytes);
    ASSERT_NE(h, 0u);
    all.push_back(h);
    player.setAttributes(h, kKeepFrequency, 0, kKeepPan);
    // The fade lasts 20 ms and the sleep is drawn below 8 ms, so most frees should hit a fade
    // still in progress.
    player.slideAttributes(h, kKeepFrequency, 90, kKeepPan, 20);
    player.play(h, 0);
    player.setSync(h, kSyncEnd, 0, moduleEndMessage, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 8000));
    if (i % 4 == 0) player.setConfig(kConfigMusicVolume, int(rng() % 101));
    // In each group of five, output pauses at the first module and resumes at the third. The first
    // two are therefore freed while paused and the other three while output runs.
    if (i % 5 == 0) player.pause();
    if (i % 5 == 2) player.start();
    EXPECT_EQ(player.freeModule(h), 1);
  }
  player.start();
  EXPECT_EQ(player.mixer().loadedCount(), 0u);
  // A second free must find nothing, which also means that no old handle refers to a live module.
  for (AudioHandle h : all) EXPECT_EQ(player.freeModule(h), 0);
  EXPECT_EQ(player.free(), 1);
}

TEST(ModulePlayer, CallsOnZeroOrFreedHandlesDoNothing) {
  RecordingPoster poster;
  ModulePlayer player(poster);
  ASSERT_EQ(player.init(kNoSoundDevice, 44100, 0, kWindow), 1);
  const auto bytes = shortTune();
  const AudioHandle freed = loadFromMemory(player, bytes);
  ASSERT_EQ(player.freeModule(freed), 1);
  // Zero and a handle that was once valid must behave alike: each call returns 0 and has no
  // effect.
  for (AudioHandle h : {AudioHandle{0}, freed}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(player.setAttributes(h, kKeepFrequency, 0, kKeepPan), 0);
    EXPECT_EQ(player.slideAttributes(h, kKeepFrequency, 50, kKeepPan, 100), 0);
    EXPECT_EQ(player.isSliding(h), 0);
    EXPECT_EQ(player.play(h, 0), 0);
    EXPECT_EQ(player.setSync(h, kSyncEnd, 0, moduleEndMessage, 0), 0u);
    EXPECT_EQ(player.freeModule(h), 0);
  }
  // Gives the output thread time to post, so that a report armed by mistake would be seen.
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(poster.count(), 0u);
}

TEST(ModulePlayer, KeepValuesLeaveTheVolumeAlone) {
  RecordingPoster poster;
  ModulePlayer player(poster);
  // No init here: loading and volume calls have to work before a device is open.
  const auto bytes = shortTune();
  const AudioHandle h = loadFromMemory(player, bytes);
  ASSERT_EQ(player.setAttributes(h, kKeepFrequency, 35, kKeepPan), 1);
  EXPECT_EQ(player.setAttributes(h, kKeepFrequency, kKeepVolume, kKeepPan), 1);
  EXPECT_DOUBLE_EQ(player.mixer().volumeNow(h), 35.0);
  // Sliding to the keep value succeeds but starts no slide, so isSliding is 0 straight away.
  EXPECT_EQ(player.slideAttributes(h, kKeepFrequency, kKeepVolume, kKeepPan, 500), 1);
  EXPECT_EQ(player.isSliding(h), 0);
  EXPECT_DOUBLE_EQ(player.mixer().volumeNow(h), 35.0);
  EXPECT_EQ(player.setAttributes(h, kKeepFrequency, 250, kKeepPan), 1);
  EXPECT_DOUBLE_EQ(player.mixer().volumeNow(h), 100.0);  // clamped
}

TEST(ModulePlayer, SetConfigKnowsOnlyTheMusicVolume) {
  RecordingPoster poster;
  ModulePlayer player(poster);
  EXPECT_EQ(player.setConfig(kConfigMusicVolume, 40), 1);
  EXPECT_EQ(player.setConfig(5, 40), 0);
  // Handle 0 together with a sync type other than the end sync gives no sync handle.
  EXPECT_EQ(player.setSync(0, 2, 0, moduleEndMessage, 0), 0u);
}

// The bytes come from the caller's buffer at the given offset and length; the
// caller may free the buffer right after the call.
TEST(ModulePlayer, LoadCopiesTheCallersBytes) {
  RecordingPoster poster;
  ModulePlayer player(poster);
  const auto tune = shortTune();
  // Leaves 16 filler bytes on each side of the module, so a load that ignored the offset would
  // start on 0xEE bytes.
  const std::size_t size = tune.size() + 32;
  auto buffer = std::make_unique<std::uint8_t[]>(size);
  std::fill(buffer.get(), buffer.get() + size, std::uint8_t{0xEE});
  std::copy(tune.begin(), tune.end(), buffer.get() + 16);
  const auto length = std::uint32_t(tune.size());
  EXPECT_EQ(player.loadModule(0, buffer.get(), 16, length, kModuleLoadFlags, 0), 0u)
      << "only loading from memory is supported";
  // A zero length and a null pointer are each refused with handle 0.
  EXPECT_EQ(player.loadModule(kLoadFromMemory, buffer.get(), 16, 0, kModuleLoadFlags, 0), 0u);
  EXPECT_EQ(player.loadModule(kLoadFromMemory, nullptr, 0, 100, kModuleLoadFlags, 0), 0u);
  const AudioHandle h =
      player.loadModule(kLoadFromMemory, buffer.get(), 16, length, kModuleLoadFlags, 0);
  ASSERT_NE(h, 0u);
  // Overwritten before it is freed, so a player still reading this memory would get wrong data and
  // fail the comparison below.
  std::fill(buffer.get(), buffer.get() + size, std::uint8_t{0xFF});
  buffer.reset();

  auto ref = referenceModule(tune);
  const auto want = renderAll<float>(*ref);
  player.setAttributes(h, kKeepFrequency, 100, kKeepPan);
  player.play(h, 0);
  std::vector<float> got(want.size() / 2 * 2);
  // The count is in stereo frames, half the number of floats. No device is open, so no output
  // thread takes part of the song.
  player.mixer().render(got.data(), got.size() / 2);
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_FLOAT_EQ(got[i], want[i]) << i;
}

// The real output path through SDL, captured by SDL's disk driver when a
// test asks for it explicitly: the file holds the module's sound.
TEST(ModulePlayer, DiskDriverCapturesTheMix) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("lumi_audio_capture_" + std::to_string(::getpid()) + ".raw");
  // Removes a file left by an earlier run with the same process id.
  std::filesystem::remove(file);
  {
    // The guards come before the player, so the variables stay set until it is destroyed.
    EnvGuard driver("SDL_AUDIODRIVER", "disk");
    EnvGuard output("SDL_DISKAUDIOFILE", file.c_str());
    // Cleared so that a delay set in the caller's environment does not change the driver's pace.
    EnvGuard delay("SDL_DISKAUDIODELAY", nullptr);
    RecordingPoster poster;
    ModulePlayer player(poster);
    ASSERT_EQ(player.init(kDefaultDevice, 44100, 0, kWindow), 1);
    EXPECT_EQ(player.output(), ModulePlayer::Output::Device);
    EXPECT_EQ(player.driverName(), "disk");
    const auto bytes = shortTune();
    const AudioHandle h = loadFromMemory(player, bytes);
    player.setAttributes(h, kKeepFrequency, 100, kKeepPan);
    player.play(h, 0);
    player.setSync(h, kSyncEnd, 0, moduleEndMessage, 0);
    // The song lasts about 480 ms; waiting for its end report lets the whole of it be mixed before
    // the module is freed.
    ASSERT_TRUE(waitForReports(poster, 1, milliseconds(3000)));
    player.freeModule(h);
    // Closes the device before the file is read, so the capture is complete.
    EXPECT_EQ(player.free(), 1);
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<float> captured;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) captured.push_back(v);
  std::filesystem::remove(file);

  const auto bytes = shortTune();
  auto ref = referenceModule(bytes);
  const auto want = renderAll<float>(*ref);
  // Silence comes first (the device ran before play), then the module.
  std::size_t first = 0;
  while (first < captured.size() && captured[first] == 0.0f) ++first;
  // The module's own render may also begin with zeros, which cannot be told apart from the silence
  // before play.
  std::size_t refFirst = 0;
  while (refFirst < want.size() && want[refFirst] == 0.0f) ++refFirst;
  ASSERT_LT(first, captured.size());
  // Steps back over the module's own leading zeros. If sound starts at 1004 in the capture and at
  // 4 in the reference, the module begins at 1000. The min keeps the unsigned index from wrapping
  // below 0.
  first -= std::min(first, refFirst);
  // Checked first so that the comparison cannot read past the end of the capture.
  ASSERT_GE(captured.size(), first + want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_FLOAT_EQ(captured[first + i], want[i]) << i;
}

}  // namespace
}  // namespace lumi::audiotest
