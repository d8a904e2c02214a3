// Start-up and the exit sequence, with the platform and the audio library
// replaced by fakes that write every call into one shared log.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/music_disk.h"
#include "screens/transition.h"

namespace lumi {
namespace {

using Log = std::vector<std::string>;
// The fakes hand out this value as the opened window and nothing here dereferences it. It only has
// to differ from null, so that windowName can log it as W and tell it from a window that was never
// set.
WindowHandle const kWindow = reinterpret_cast<WindowHandle>(0x5150);

// Carries the exit code out of exitProcess. That call may not return, so the fake leaves by
// throwing, and the exception unwinds through the program's own code back to the test.
struct Exited {
  int code;
};

std::string n(std::uintptr_t v) { return std::to_string(v); }
std::string windowName(WindowHandle w) { return w == kWindow ? "W" : w == nullptr ? "null" : "?"; }

// Holds the log by reference, as RecordingAudio does, so the order of calls across both fakes can
// be compared in one list. The calls that leave no entry, such as timeMs and setCursor, can't be
// checked through the log.
class RecordingPlatform : public Platform {
 public:
  explicit RecordingPlatform(Log& l) : log(l) {}
  Log& log;
  bool nativeOpens = true;
  bool compatOpens = true;
  WParam loopExitCode = 0;
  std::vector<Message> posted;
  // What the application object looked like when the window was opened.
  bool picturesDecodedAtOpen = false;
  Point textViewAtOpen{};
  // The transition record when the first message was posted.
  std::int32_t stateAtPost = 0, durationAtPost = 0;
  const Image* targetAtPost = nullptr;

  std::uint32_t timeMs() override { return 5000; }
  void sleepMs(std::uint32_t ms) override { log.push_back("sleep " + n(ms)); }
  bool postMessage(WindowHandle w, std::uint32_t m, WParam wp, LParam lp) override {
    log.push_back("post " + n(m) + " " + windowName(w) + " " + n(wp) + " " + n(lp));
    // The snapshot is taken before the push, so it describes the first posted message only and
    // later posts leave it alone.
    if (posted.empty()) {
      stateAtPost = transition.state;
      durationAtPost = transition.durationMs;
      targetAtPost = transition.target;
    }
    posted.push_back(Message{w, m, wp, lp});
    return true;
  }
  // Returns false on the first call, so a message loop ends at once instead of waiting for input.
  // The message still carries loopExitCode, which lets a test check that it becomes the program's
  // result.
  bool getMessage(Message& out) override {
    log.push_back("getMessage");
    out = Message{nullptr, 18, loopExitCode, 0};
    return false;
  }
  bool peekWindowMessage(WindowHandle, Message&) override { return false; }
  LResult dispatchMessage(const Message& m) override {
    log.push_back("dispatch " + n(m.message));
    return 0;
  }
  LResult defaultWindowProc(WindowHandle, std::uint32_t, WParam, LParam) override { return 0; }
  std::uintptr_t setTimer(WindowHandle w, std::uintptr_t id, std::uint32_t ms) override {
    log.push_back("setTimer " + windowName(w) + " " + n(id) + " " + n(ms));
    return id;
  }
  // Succeeds for one id only, so a test can see both results of stopTimer.
  bool killTimer(WindowHandle w, std::uintptr_t id) override {
    log.push_back("killTimer " + windowName(w) + " " + n(id));
    return id == 2;
  }
  // Each shape gets the address of its own array element as handle, so the enum values must stay
  // within 0 to 2.
  CursorHandle loadCursor(CursorShape s) override { return &cursors[static_cast<int>(s)]; }
  void setCursor(CursorHandle) override {}
  void trackMouseLeave(WindowHandle) override {}
  void showMessageBox(const char* text) override { log.push_back(std::string("messageBox ") + text); }
  void openUrl(const char*) override {}
  [[noreturn]] void exitProcess(int code) override {
    log.push_back("exit " + n(static_cast<std::uintptr_t>(code)));
    throw Exited{code};
  }
  bool openNativePresenter(const char* title, int w, int h, WindowProc proc, std::uint32_t style,
                           WindowHandle* out) override {
    noteOpen("openNative", title, w, h, proc, style);
    // The window is written only on success. After a failed open the caller's variable keeps its
    // old value, so a W later in the log must come from the open that worked.
    if (nativeOpens) *out = kWindow;
    return nativeOpens;
  }
  bool presentNative(const std::uint32_t* p) override {
    log.push_back("presentNative");
    lastPresented = p;
    return true;
  }
  void repaintNative() override { log.push_back("repaintNative"); }
  void closeNativePresenter() override { log.push_back("closeNative"); }
  bool openCompatPresenter(const char* title, int w, int h, WindowProc proc, std::uint32_t style,
                           WindowHandle* out) override {
    noteOpen("openCompat", title, w, h, proc, style);
    if (compatOpens) *out = kWindow;
    return compatOpens;
  }
  bool presentCompat(const std::uint32_t* p) override {
    log.push_back("presentCompat");
    lastPresented = p;
    return true;
  }
  void paintCompat() override { log.push_back("paintCompat"); }
  void closeCompatPresenter() override { log.push_back("closeCompat"); }

  const std::uint32_t* lastPresented = nullptr;

 private:
  // Both open calls come through here, so their log lines differ only in the first word and the
  // values passed. It reads theMusicDisk, which must be set before any presenter is opened. When a
  // second open follows a failed one, its snapshot replaces the first.
  void noteOpen(const char* what, const char* title, int w, int h, WindowProc proc,
                std::uint32_t style) {
    log.push_back(std::string(what) + " " + title + " " + std::to_string(w) + "x" +
                  std::to_string(h) + " style " + n(style) +
                  (proc == &windowProc ? " windowProc" : " other proc"));
    picturesDecodedAtOpen = theMusicDisk->background.image.pixels != nullptr &&
                            theMusicDisk->introText.image.pixels != nullptr;
    textViewAtOpen = theMusicDisk->textViewSize;
  }
  int cursors[3] = {};
};

// Logs the version check, init, slides, polls and both kinds of free. Loading, playing,
// attributes, syncs, pause and start answer without an entry, so exact log comparisons say nothing
// about them.
class RecordingAudio : public AudioLibrary {
 public:
  explicit RecordingAudio(Log& l) : log(l) {}
  Log& log;
  // Matches the expected version by default, so start-up passes the check unless a test changes
  // it.
  std::uint32_t reportedVersion = kAudioLibraryVersion;
  int defaultDeviceResult = 1;
  int noSoundResult = 1;
  int slidingPolls = 0;  // isSliding answers 1 this many times, then 0

  std::uint32_t version() override {
    log.push_back("version");
    return reportedVersion;
  }
  int init(int device, int rate, std::uint32_t flags, WindowHandle w) override {
    log.push_back("init " + std::to_string(device) + " " + std::to_string(rate) + " " + n(flags) +
                  " " + windowName(w));
    // The two results are set separately, so a test can fail the default device and still choose
    // how the second attempt ends.
    return device == kDefaultDevice ? defaultDeviceResult : noSoundResult;
  }
  int setConfig(int, int) override { return 1; }
  AudioHandle loadModule(std::uint32_t, const void*, std::uint32_t, std::uint32_t, std::uint32_t,
                         int) override {
    return 0;
  }
  int setAttributes(AudioHandle, int, int, int) override { return 1; }
  int slideAttributes(AudioHandle h, int f, int v, int p, std::uint32_t ms) override {
    log.push_back("slide " + n(h) + " " + std::to_string(f) + " " + std::to_string(v) + " " +
                  std::to_string(p) + " " + n(ms));
    return 1;
  }
  int isSliding(AudioHandle h) override {
    log.push_back("isSliding " + n(h));
    // Counts down so that a wait loop is sure to end: with slidingPolls at 2 the answers are 1, 1,
    // 0, which makes three log entries.
    if (slidingPolls > 0) {
      --slidingPolls;
      return 1;
    }
    return 0;
  }
  int play(AudioHandle, int) override { return 1; }
  std::uint32_t setSync(AudioHandle, std::uint32_t, std::uint64_t, std::uint32_t,
                        std::uint32_t) override {
    return 1;
  }
  int freeModule(AudioHandle h) override {
    log.push_back("freeModule " + n(h));
    return 1;
  }
  int pause() override { return 1; }
  int start() override { return 1; }
  int free() override {
    log.push_back("free");
    return 1;
  }
};

// Installs the fakes and a fresh MusicDisk in the program's globals. Tests that loop over cases
// call TearDown and SetUp themselves to start each case anew. The log and the fakes are not
// rebuilt by that, so those tests clear the log by hand, and settings made on a fake stay until
// they are changed.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    hostPlatform = &platform;
    audioLibrary = &audio;
    disk = std::make_unique<MusicDisk>(kFrameRows, kFrameCols);
    theMusicDisk = disk.get();
  }
  // The global pointer is cleared before its object is destroyed, so it never dangles. The fakes
  // stay installed until the destructor has run.
  void TearDown() override {
    theMusicDisk = nullptr;
    disk.reset();
    hostPlatform = nullptr;
    audioLibrary = nullptr;
    resetProcessState();
  }

  // Builds an argument vector like the one main receives. The program name goes in before any
  // pointer is taken, because inserting can move the strings. The closing null is not counted:
  // run({"gdi"}) passes a count of 2 and three entries.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "lumivorten");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return runMusicDisk(static_cast<int>(args.size()), argv.data(), platform, audio);
  }
  // The log without the calls that only the start-up test is about.
  Log calls(const std::string& prefix) const {
    Log out;
    for (const std::string& c : log) {
      // Searching back from position 0 can match only at the start, so this tests for a prefix.
      // The prefix "open" therefore finds both openNative and openCompat.
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  // Declared before the fakes, which keep references to it, so it is built before them and
  // destroyed after them.
  Log log;
  RecordingPlatform platform{log};
  RecordingAudio audio{log};
  std::unique_ptr<MusicDisk> disk;
};

// The whole log is compared, so an extra call fails the test just as a missing or misplaced one
// does. The window has to be open before audio starts, because init receives it. The result 42 can
// come only from the message that ended the loop.
TEST_F(StartUp, RunsEveryStepInOrderAndReturnsTheLoopsLastWParam) {
  platform.loopExitCode = 42;
  EXPECT_EQ(run({}), 42);
  const Log expected = {
      "openNative Lumivorten musicdisk 421x268 style 8 windowProc",
      "version",
      "init -1 44100 0 W",
      "post 1026 W 0 0",
      "getMessage",
  };
  EXPECT_EQ(log, expected);
  // Content, pictures and the text view were ready before the window opened.
  EXPECT_TRUE(platform.picturesDecodedAtOpen);
  EXPECT_GT(platform.textViewAtOpen.row, 0);
  EXPECT_GT(platform.textViewAtOpen.col, 0);
  EXPECT_EQ(disk->nativePresenterActive, 1);
  EXPECT_EQ(mainWindow, kWindow);
  EXPECT_STREQ(disk->title, "Lumivorten musicdisk");
  // The first animation message waits before the loop starts, with the
  // intro sliding in.
  EXPECT_EQ(platform.stateAtPost, IntroSlideIn);
  EXPECT_EQ(platform.durationAtPost, 800);
  EXPECT_EQ(platform.targetAtPost, &disk->introText.image);
}

TEST_F(StartUp, TheSwitchInTheArgumentsSelectsTheCompatibilityPresenter) {
  struct Case {
    std::vector<std::string> args;
    bool compat;
  };
  // The switch is the lower-case text gdi anywhere inside a single argument: "nogdi" and "agdib"
  // count, "GDI" does not. Arguments are searched one by one, so "g" followed by "di" does not
  // match, and a match in the second argument is enough.
  const Case cases[] = {
      {{}, false},           {{"gdi"}, true},      {{"-gdi"}, true},
      {{"/gdi"}, true},      {{"nogdi"}, true},    {{"--x", "agdib"}, true},
      {{"GDI"}, false},      {{"Gdi"}, false},     {{"g", "di"}, false},
      {{"gd"}, false},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE("arguments: " + joined);
    // Each case needs a new MusicDisk and clean globals, or the title and presenter flag of the
    // case before would still be there. The framework's own TearDown cleans up after the last
    // case.
    TearDown();
    SetUp();
    log.clear();
    run(c.args);
    if (c.compat) {
      // A single open entry shows that the native presenter is not even tried when the switch is
      // given.
      EXPECT_EQ(calls("open"),
                Log{"openCompat Lumivorten musicdisk (compatibility mode) 421x268 style 8 windowProc"});
      EXPECT_STREQ(disk->title, "Lumivorten musicdisk (compatibility mode)");
      EXPECT_EQ(disk->nativePresenterActive, 0);
    } else {
      EXPECT_EQ(calls("open"), Log{"openNative Lumivorten musicdisk 421x268 style 8 windowProc"});
      EXPECT_STREQ(disk->title, "Lumivorten musicdisk");
      EXPECT_EQ(disk->nativePresenterActive, 1);
    }
  }
}

// The path contains gdi on purpose. Only the entries after the first are searched, so the folder a
// user installs into can't change the presenter.
TEST_F(StartUp, TheProgramsOwnPathIsNotSearched) {
  std::string self = "/opt/gdi/lumivorten";
  char* argv[] = {self.data(), nullptr};
  EXPECT_FALSE(argumentsAskForCompatibility(1, argv));
  runMusicDisk(1, argv, platform, audio);
  EXPECT_EQ(calls("open").size(), 1u);
  EXPECT_EQ(disk->nativePresenterActive, 1);
}

// The second attempt uses the longer title, and audio then starts with the window that the second
// presenter returned.
TEST_F(StartUp, NativeFailureFallsBackToCompatibilityWithTheSuffix) {
  platform.nativeOpens = false;
  run({});
  EXPECT_EQ(calls("open"),
            (Log{"openNative Lumivorten musicdisk 421x268 style 8 windowProc",
                 "openCompat Lumivorten musicdisk (compatibility mode) 421x268 style 8 windowProc"}));
  EXPECT_EQ(disk->nativePresenterActive, 0);
  EXPECT_EQ(mainWindow, kWindow);
  EXPECT_EQ(calls("init"), Log{"init -1 44100 0 W"});
}

TEST_F(StartUp, NoPresenterAtAllEndsWithOneLineOnStandardErrorAndCode1) {
  platform.nativeOpens = false;
  platform.compatOpens = false;
  ::testing::internal::CaptureStderr();
  // Stays -1 if the program returns without calling exitProcess, so the check for 1 also proves
  // that the exit was reached.
  int code = -1;
  try {
    run({});
  } catch (const Exited& e) {
    code = e.code;
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  ASSERT_FALSE(err.empty());
  // The first line break is also the last character, which means exactly one complete line was
  // written.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_TRUE(calls("version").empty());
  EXPECT_TRUE(calls("post").empty());
}

TEST_F(StartUp, AnyOtherAudioVersionShowsTheBoxAndReturnsZero) {
  // Newer numbers are refused as well as older ones, so a check for a minimum version would fail
  // here.
  for (std::uint32_t version : {0x00020001u, 0x00020003u, 0x00030002u, 0x00010002u, 0u}) {
    SCOPED_TRACE(version);
    TearDown();
    SetUp();
    log.clear();
    // A value other than zero, so that a result of 0 can't have come from the message loop.
    platform.loopExitCode = 9;
    audio.reportedVersion = version;
    EXPECT_EQ(run({}), 0);
    const Log expected = {
        "openNative Lumivorten musicdisk 421x268 style 8 windowProc",
        "version",
        "messageBox bass.dll version 2.2 was not found\n",
    };
    EXPECT_EQ(log, expected);
    // The error text is appended to, so this exact match on the second and later passes depends on
    // the reset between them having emptied it.
    EXPECT_STREQ(errorText, "bass.dll version 2.2 was not found\n");
    EXPECT_EQ(transition.state, 0);
  }
}

TEST_F(StartUp, DefaultDeviceFailureRetriesWithNoSoundAndGoesOn) {
  // The result of the second init makes no difference: with 1 or 0 the first message is posted and
  // the loop is entered.
  for (int noSound : {1, 0}) {
    SCOPED_TRACE(noSound);
    TearDown();
    SetUp();
    log.clear();
    audio.defaultDeviceResult = 0;
    audio.noSoundResult = noSound;
    run({});
    EXPECT_EQ(calls("init"), (Log{"init -1 44100 0 W", "init 0 44100 0 W"}));
    EXPECT_EQ(calls("post"), Log{"post 1026 W 0 0"});
    EXPECT_EQ(calls("getMessage").size(), 1u);
  }
}

TEST_F(StartUp, VersionErrorIsAppendedToEarlierText) {
  appendText(errorText, "first\n");
  audio.reportedVersion = 0x00020003;
  EXPECT_EQ(disk->startAudio(kWindow), 0);
  EXPECT_STREQ(errorText, "first\nbass.dll version 2.2 was not found\n");
}

class ExitSequence : public StartUp {
 protected:
  // Sets just the state that the exit sequence reads, without running start-up, and can be called
  // again on the same disk. The log is cleared last, so entries made during preparation don't
  // count.
  void prepare(int native) {
    disk->buildContentTables();
    disk->nativePresenterActive = native;
    mainWindow = kWindow;
    musicChannel = 7;
    audio.slidingPolls = 2;
    log.clear();
  }
  // Two polls answer 1 and the third answers 0, hence three isSliding entries with a
  // one-millisecond sleep after each of the first two. The channel is freed only after the fade
  // has ended, and the library after the channel.
  Log expected(int native) const {
    return {"slide 7 -1 -2 -101 400", "isSliding 7", "sleep 1", "isSliding 7", "sleep 1",
            "isSliding 7", "freeModule 7", "free", native ? "closeNative" : "closeCompat",
            "exit 0"};
  }
  // Returns -1 when f comes back normally, so expecting 0 also proves that exitProcess was called.
  template <typename F>
  int exitCode(F&& f) {
    try {
      f();
    } catch (const Exited& e) {
      return e.code;
    }
    return -1;
  }
};

TEST_F(ExitSequence, ShutdownFadesFreesClosesAndExitsWithZero) {
  for (int native : {1, 0}) {
    SCOPED_TRACE(native);
    prepare(native);
    EXPECT_EQ(exitCode([&] { disk->shutdown(); }), 0);
    EXPECT_EQ(log, expected(native));
  }
}

TEST_F(ExitSequence, CloseRequestAndEscapeRunTheSameSequence) {
  for (std::uint32_t message : {std::uint32_t{WM_CLOSE}, std::uint32_t{WM_KEYDOWN}}) {
    SCOPED_TRACE(message);
    prepare(1);
    // The key message needs Escape as its parameter, while the close request carries 0. The Exited
    // exception passes through windowProc on its way here.
    WParam wp = message == WM_KEYDOWN ? WParam{VK_ESCAPE} : WParam{0};
    EXPECT_EQ(exitCode([&] { windowProc(kWindow, message, wp, 0); }), 0);
    EXPECT_EQ(log, expected(1));
  }
}

TEST_F(ExitSequence, NothingLoadedStillRequestsTheFade) {
  prepare(1);
  musicChannel = 0;
  // With no polls left the first answer is already 0, so the log has one isSliding and no sleep.
  // The other steps run with handle 0.
  audio.slidingPolls = 0;
  EXPECT_EQ(exitCode([&] { disk->shutdown(); }), 0);
  const Log want = {"slide 0 -1 -2 -101 400", "isSliding 0", "freeModule 0", "free",
                    "closeNative", "exit 0"};
  EXPECT_EQ(log, want);
}

// No presenter is opened first: the flag alone decides which one gets the frame and which one is
// closed. The frame's own pixel pointer is passed on.
TEST_F(StartUp, PresentAndCloseFollowTheActivePresenter) {
  disk->nativePresenterActive = 1;
  disk->presentFrame();
  EXPECT_EQ(platform.lastPresented, disk->frame.pixels);
  disk->closeBackEnd();
  disk->nativePresenterActive = 0;
  disk->presentFrame();
  disk->closeBackEnd();
  EXPECT_EQ(log, (Log{"presentNative", "closeNative", "presentCompat", "closeCompat"}));
  EXPECT_EQ(platform.lastPresented, disk->frame.pixels);
}

TEST_F(StartUp, ArrowTimersShareOneActiveFlag) {
  mainWindow = kWindow;
  EXPECT_EQ(startTimer(kBlinkTimer, 400), kBlinkTimer);
  EXPECT_EQ(scrollRepeatActive, 0);
  startTimer(kUpRepeatTimer, kArrowRepeatMs);
  EXPECT_EQ(scrollRepeatActive, 1);
  startTimer(kDownRepeatTimer, kArrowRepeatMs);
  EXPECT_FALSE(stopTimer(kDownRepeatTimer));  // the fake kills only id 2 successfully
  EXPECT_EQ(scrollRepeatActive, 0);  // one flag for both arrows
  // Set by hand so that the next stop can show that the blink timer leaves the flag alone. The
  // arrow timers clear it even when the kill fails, as the stop of the down timer has just shown.
  scrollRepeatActive = 1;
  EXPECT_FALSE(stopTimer(kBlinkTimer));
  EXPECT_EQ(scrollRepeatActive, 1);
  EXPECT_TRUE(stopTimer(kUpRepeatTimer));
  EXPECT_EQ(scrollRepeatActive, 0);
  EXPECT_EQ(log, (Log{"setTimer W 1 400", "setTimer W 2 50", "setTimer W 3 50", "killTimer W 3",
                      "killTimer W 1", "killTimer W 2"}));
}

}  // namespace
}  // namespace lumi
