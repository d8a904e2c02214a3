// The built program on X servers of its own. Each test starts Xvfb on a free
// display number, runs lumivorten there from the source root (which holds
// music/) with LUMI_FRAME_DUMP set, so that the program writes every frame it
// presents to a file, and looks at the window through Xlib.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "assets/asset_table.h"
#include "tests/support/icon_pixels.h"
#include "tests/support/x_session.h"

namespace {

using namespace lumi::xtest;
using std::chrono::milliseconds;

// Fixture: a server of the given depth and the helpers the tests share.
class OnServer : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    server = std::make_unique<XServer>(GetParam());
    ASSERT_NE(server->display(), nullptr) << server->error();
  }
  void TearDown() override { server.reset(); }
  // When input was last sent: frames it causes may arrive after a quiet spell.
  Clock::time_point lastSend_ = Clock::time_point::min();

  // lumivorten with the dummy audio driver, run from the source root, on
  // this server or on a display given by name (which may not exist).
  ProgramRun launch(std::vector<std::string> args = {}, std::string display = "") {
    LaunchOptions o;
    o.workDir = LUMI_ROOT;
    o.args = std::move(args);
    o.audioDriver = "dummy";
    o.display = std::move(display);
    return ProgramRun(*server, LUMI_PROGRAM, o);
  }
  // Runs xdotool on the server with the given arguments.
  void send(std::vector<std::string> args) {
    lastSend_ = Clock::now();
    const std::string what = args.empty() ? std::string() : args[0];
    ASSERT_TRUE(xdotool(*server, std::move(args)))
        << "xdotool " << what << " failed (or xdotool is not installed)";
  }

  // Starts the program, waits for its window and for a steady screen.
  void startSteady(ProgramRun& p, Window* w) {
    *w = p.findWindow();
    ASSERT_NE(*w, 0u) << "no window appeared";
    ASSERT_TRUE(waitForInputFocus(server->display(), *w)) << "the window never got the input focus";
    // Space starts playback at once instead of waiting for the intro.
    ASSERT_NO_FATAL_FAILURE(send({"key", "--delay", "0", "space"}));
    ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_)) << "the program never came to rest";
  }
  // Each channel on screen must hold the top bits of the frame's channel, as
  // many as the visual has (all 8 at depth 24, the 5-6-5 reduction at depth
  // 16).
  void expectScreenIsFrame(ProgramRun& p, Window w) {
    std::vector<std::uint32_t> frame = p.lastFrame();
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameCols * kFrameRows));
    ChannelBits bits;
    const std::vector<std::uint32_t> screen = screenshot(server->display(), w, &bits);
    std::string first;
    EXPECT_EQ(differingPixels(screen, asShown(frame, bits), &first), 0) << first;
  }
  // The program ended with code 0 within a second of `asked`.
  static void expectPromptCleanExit(ProgramRun& p, Clock::time_point asked) {
    int status = 0;
    ASSERT_TRUE(p.ended(3000, &status));
    auto took = Clock::now() - asked;
    std::printf("ended after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<milliseconds>(took).count()));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(took, milliseconds(1000));
  }
  // The program ended by itself with code 1 and one line on stderr.
  static void expectOneLineAndCode1(ProgramRun& p) {
    int status = 0;
    ASSERT_TRUE(p.ended(20000, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string err = p.errorOutput();
    std::printf("stderr: %s", err.c_str());
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
  std::unique_ptr<XServer> server;
};

using Depth24 = OnServer;
using AnyDepth = OnServer;

TEST_P(Depth24, TitleSizeAndPlaceFollowTheArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* title;
  };
  const Case cases[] = {
      {{}, "Lumivorten musicdisk"},
      {{"gdi"}, "Lumivorten musicdisk (compatibility mode)"},
      {{"-gdi"}, "Lumivorten musicdisk (compatibility mode)"},
      {{"nogdi"}, "Lumivorten musicdisk (compatibility mode)"},
      {{"GDI"}, "Lumivorten musicdisk"},
  };
  Display* d = server->display();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
    ProgramRun p = launch(c.args);
    Window w = p.findWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(windowTitle(d, w), c.title);
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &wa));
    EXPECT_EQ(wa.width, kFrameCols);
    EXPECT_EQ(wa.height, kFrameRows);
    // Centred on the 1024 x 768 screen (no window manager adds a frame).
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, (1024 - kFrameCols) / 2);
    EXPECT_EQ(y, (768 - kFrameRows) / 2);
    // Fixed size: the minimum and maximum size hints are the client area.
    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, kFrameCols);
    EXPECT_EQ(hints.max_width, kFrameCols);
    EXPECT_EQ(hints.min_height, kFrameRows);
    EXPECT_EQ(hints.max_height, kFrameRows);
    XClassHint classHint{};
    ASSERT_TRUE(XGetClassHint(d, w, &classHint));
    EXPECT_STREQ(classHint.res_class, "musicdisk");
    XFree(classHint.res_name);
    XFree(classHint.res_class);
    // The icon is the compiled-in 32 x 32 picture.
    EXPECT_EQ(windowIcon(d, w), expectedIcon());
  }
}

TEST_P(AnyDepth, ScreenShowsTheComposedFrame) {
  for (const char* mode : {"", "gdi"}) {
    SCOPED_TRACE(*mode ? "compatibility presenter" : "native presenter");
    ProgramRun p = launch(*mode ? std::vector<std::string>{mode} : std::vector<std::string>{});
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
    ASSERT_NO_FATAL_FAILURE(expectScreenIsFrame(p, w));
  }
}

TEST_P(Depth24, KeysAndClicksReachTheProgram) {
  ProgramRun p = launch();
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
  std::vector<std::uint32_t> english = p.lastFrame();
  // "l" switches the description to the other language.
  ASSERT_NO_FATAL_FAILURE(send({"key", "--delay", "0", "l"}));
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  std::vector<std::uint32_t> other = p.lastFrame();
  EXPECT_NE(other, english);
  ASSERT_NO_FATAL_FAILURE(expectScreenIsFrame(p, w));
  // On the volume knob (centre row 86, column 364) a single click changes
  // nothing on screen, a double click mutes: the knob's dot changes.
  ASSERT_NO_FATAL_FAILURE(send({"mousemove", "--window", std::to_string(w), "364", "86"}));
  ASSERT_NO_FATAL_FAILURE(send({"click", "1"}));
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  EXPECT_EQ(p.lastFrame(), other);
  ASSERT_NO_FATAL_FAILURE(send({"click", "--repeat", "2", "--delay", "60", "1"}));
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  std::vector<std::uint32_t> muted = p.lastFrame();
  ASSERT_EQ(muted.size(), other.size());
  int changed = 0, outsideKnob = 0;
  for (int i = 0; i < kFrameCols * kFrameRows; ++i) {
    if ((muted[i] & 0xFFFFFF) == (other[i] & 0xFFFFFF)) continue;
    ++changed;
    int r = i / kFrameCols, c = i % kFrameCols;
    if (r < 50 || r > 125 || c < 325 || c > 405) ++outsideKnob;
  }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(outsideKnob, 0);
  ASSERT_NO_FATAL_FAILURE(expectScreenIsFrame(p, w));
  other = muted;
  // A right click inside the window opens the track list.
  ASSERT_NO_FATAL_FAILURE(send({"mousemove", "--window", std::to_string(w), "200", "100"}));
  ASSERT_NO_FATAL_FAILURE(send({"click", "3"}));
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  std::vector<std::uint32_t> list = p.lastFrame();
  EXPECT_NE(list, other);
  ASSERT_NO_FATAL_FAILURE(expectScreenIsFrame(p, w));
}

TEST_P(Depth24, DragThatLeavesTheWindowEndsThere) {
  ProgramRun p = launch();
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
  const std::string id = std::to_string(w);
  std::vector<std::uint32_t> start = p.lastFrame();
  // Drag the volume knob down: the volume and its dot follow.
  ASSERT_NO_FATAL_FAILURE(send({"mousemove", "--window", id, "364", "86", "mousedown", "1"}));
  ASSERT_NO_FATAL_FAILURE(send({"mousemove", "--window", id, "364", "100"}));
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  EXPECT_NE(p.lastFrame(), start);
  // Out of the window with the button still held: the pointer is not
  // captured, so the program is told the pointer left and the drag ends.
  ASSERT_NO_FATAL_FAILURE(send({"mousemove", "--window", id, "364", "320"}));
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  std::vector<std::uint32_t> left = p.lastFrame();
  // Back inside, still holding the button, and up (the way that raises the
  // volume again; it went to 0 on the way out): nothing follows.
  ASSERT_NO_FATAL_FAILURE(send({"mousemove", "--window", id, "364", "250"}));
  ASSERT_NO_FATAL_FAILURE(send({"mousemove", "--window", id, "364", "150"}));
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  EXPECT_EQ(p.lastFrame(), left);
  ASSERT_NO_FATAL_FAILURE(send({"mouseup", "1"}));
  ASSERT_NO_FATAL_FAILURE(expectScreenIsFrame(p, w));
}

TEST_P(Depth24, EscapeEndsTheProcessWithCodeZeroWithinASecond) {
  ProgramRun p = launch();
  Window w = p.findWindow();
  ASSERT_NE(w, 0u);
  sleepMs(1000);  // during the intro, a running transition
  auto start = Clock::now();
  ASSERT_NO_FATAL_FAILURE(send({"key", "--delay", "0", "Escape"}));
  expectPromptCleanExit(p, start);
}

TEST_P(Depth24, CloseBoxEndsTheProcessWithCodeZeroWithinASecond) {
  ProgramRun p = launch();
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
  Display* d = server->display();
  // What a window manager sends when the close box is clicked.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  auto start = Clock::now();
  ASSERT_TRUE(XSendEvent(d, w, False, NoEventMask, &e));
  XFlush(d);
  expectPromptCleanExit(p, start);
}

// The pointer part of the input storm on the real program: 60,000 moves over
// the window at about 3,000 a second, faster than the program presents. It
// lives through them, comes to rest showing its composed frame, and Escape
// still ends it promptly.
TEST_P(Depth24, PointerFloodLeavesTheProgramStandingAndResponsive) {
  ProgramRun p = launch();
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
  Display* d = server->display();
  // A window that went away (the program died) must fail the test, not end
  // the test program through Xlib's default error handler.
  static int xErrors = 0;
  xErrors = 0;
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
  });
  std::mt19937 rng(20261216);
  constexpr int kMoves = 60000;
  constexpr int kPerMs = 3;
  const Clock::time_point from = Clock::now();
  for (int i = 0; i < kMoves; ++i) {
    XWarpPointer(d, None, w, 0, 0, 0, 0, static_cast<int>(rng() % kFrameCols),
                 static_cast<int>(rng() % kFrameRows));
    if (i % 30 == 29) {
      XFlush(d);
      const Clock::time_point due = from + milliseconds(i / kPerMs);
      if (Clock::now() < due) std::this_thread::sleep_until(due);
    }
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  lastSend_ = Clock::now();
  std::printf("%d moves sent in %lld ms\n", kMoves,
              static_cast<long long>(
                  std::chrono::duration_cast<milliseconds>(lastSend_ - from).count()));
  int status = 0;
  ASSERT_FALSE(p.ended(0, &status)) << "the program ended under the flood, "
                                    << (WIFSIGNALED(status) ? "signal " : "status ")
                                    << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status))
                                    << "; stderr: " << p.errorOutput();
  EXPECT_EQ(xErrors, 0);
  ASSERT_TRUE(p.waitSteady(1500, 60000, lastSend_)) << "the program never came to rest";
  ASSERT_FALSE(p.ended(0, &status));
  ASSERT_NO_FATAL_FAILURE(expectScreenIsFrame(p, w));
  auto start = Clock::now();
  ASSERT_NO_FATAL_FAILURE(send({"key", "--delay", "0", "Escape"}));
  expectPromptCleanExit(p, start);
}

// A track key held down for 3 s repeats all the while; Escape right after
// the release still ends the program within a second.
TEST_P(Depth24, EscapeEndsTheProgramPromptlyAfterAHeldTrackKey) {
  ProgramRun p = launch();
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
  ASSERT_NO_FATAL_FAILURE(send({"keydown", "Right"}));
  sleepMs(3000);
  ASSERT_NO_FATAL_FAILURE(send({"keyup", "Right"}));
  auto start = Clock::now();
  ASSERT_NO_FATAL_FAILURE(send({"key", "--delay", "0", "Escape"}));
  // Waits long enough to tell how late a slow exit comes.
  int status = 0;
  ASSERT_TRUE(p.ended(40000, &status)) << "still running 40 s after Escape";
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  std::printf("held Right for 3 s: ended %lld ms after Escape\n", static_cast<long long>(took));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(took, 1000);
}

// Quick separate presses of the track keys, about 33 ms apart: 30 of Right,
// 30 of the next-track media key, 40 digits. Each change fades the piece it
// leaves without holding up the window, so Escape right after the burst
// still ends the program within a second.
TEST_P(Depth24, EscapeEndsTheProgramPromptlyAfterABurstOfTrackKeys) {
  struct Burst {
    const char* name;
    std::vector<std::string> keys;
  };
  std::vector<Burst> bursts = {{"Right", {}}, {"XF86AudioNext", {}}, {"digits", {}}};
  for (int i = 0; i < 30; ++i) bursts[0].keys.push_back("Right");
  for (int i = 0; i < 30; ++i) bursts[1].keys.push_back("XF86AudioNext");
  for (int i = 0; i < 40; ++i) bursts[2].keys.push_back(std::to_string(1 + i % 7));
  for (const Burst& b : bursts) {
    SCOPED_TRACE(b.name);
    ProgramRun p = launch();
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
    std::vector<std::string> args = {"key", "--delay", "33"};
    args.insert(args.end(), b.keys.begin(), b.keys.end());
    ASSERT_NO_FATAL_FAILURE(send(args));
    auto start = Clock::now();
    ASSERT_NO_FATAL_FAILURE(send({"key", "--delay", "0", "Escape"}));
    ASSERT_NO_FATAL_FAILURE(expectPromptCleanExit(p, start));
  }
}

TEST_P(Depth24, SleepsWhileNothingMoves) {
  // The description at rest while the piece plays: no animation, no timer.
  ProgramRun p = launch();
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
  constexpr long long kSpanNs = 5'000'000'000;
  const long long before = p.cpuNs(), windowBefore = p.mainThreadCpuNs();
  ASSERT_GE(before, 0);
  ASSERT_GE(windowBefore, 0);
  sleepMs(5000);
  const long long used = p.cpuNs() - before, windowUsed = p.mainThreadCpuNs() - windowBefore;
  std::printf("over 5 s: process %.1f ms, window thread %.1f ms of CPU time\n", used / 1e6,
              windowUsed / 1e6);
  // At most 1 % of one core over the 5 s. The window thread sleeps; the rest
  // is the audio layer mixing the playing piece.
  EXPECT_LE(windowUsed * 100, kSpanNs);
#ifndef LUMI_SANITIZE
  EXPECT_LE(used * 100, kSpanNs);
#else
  std::printf("sanitizer build: the instrumented mixer is not held to the 1 %% figure\n");
#endif
}

// A display at 8 bits per pixel has no format either presenter can use.
using Depth8 = OnServer;
TEST_P(Depth8, NoUsableDisplayFormatEndsWithOneLineAndCode1) {
  ProgramRun p = launch();
  ASSERT_NO_FATAL_FAILURE(expectOneLineAndCode1(p));
}

TEST_P(Depth24, NoDisplayAtAllEndsWithOneLineAndCode1) {
  // A display number nobody serves.
  ProgramRun p = launch({}, ":" + std::to_string(getpid() % 1000 + 5000));
  ASSERT_NO_FATAL_FAILURE(expectOneLineAndCode1(p));
}

// Started from a folder that was deleted: the music search passes over it,
// says in one line where it looked, and the program runs.
TEST(DeletedWorkingDirectory, IsPassedOverAndTheProgramRuns) {
  XServer server(24);
  ASSERT_NE(server.display(), nullptr) << server.error();
  TempDir dir("lumi-gone");
  LaunchOptions o;
  o.workDir = dir.path();
  o.audioDriver = "dummy";
  o.args = {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\"", LUMI_PROGRAM};
  o.extraEnv = {"XDG_DATA_DIRS=" + dir.path()};
  ProgramRun p(server, "/bin/sh", o);
  const Window w = p.findWindow();
  ASSERT_NE(w, 0u) << "no window appeared: " << p.errorOutput();
  ASSERT_TRUE(waitForInputFocus(server.display(), w));
  ASSERT_TRUE(xdotool(server, {"key", "--delay", "0", "Escape"}));
  int status = 0;
  ASSERT_TRUE(p.ended(5000, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string err = p.errorOutput();
  EXPECT_EQ(err.rfind("lumivorten: no music folder in ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_NE(err.find(dir.path() + "/lumivorten;"), std::string::npos) << err;
}

// The X server going away under the program, while it animates and while it
// rests: one line on stderr and code 1 within a second, every time.
TEST(DisplayLost, EndsWithOneLineAndCode1WithinASecond) {
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    XServer server(24);
    ASSERT_NE(server.display(), nullptr) << server.error();
    LaunchOptions o;
    o.workDir = LUMI_ROOT;
    o.audioDriver = "dummy";
    ProgramRun p(server, LUMI_PROGRAM, o);
    ASSERT_NE(p.findWindow(), 0u) << "no window appeared";
    // Odd runs in the intro's slide, even runs in its rest.
    sleepMs(run % 2 == 1 ? 100 : 1500);
    server.kill();
    const Clock::time_point killed = Clock::now();
    int status = 0;
    ASSERT_TRUE(p.ended(1000, &status)) << "still running a second after the display went away";
    std::printf("run %d: ended %.0f ms after the display\n", run, msBetween(killed, Clock::now()));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(p.errorOutput(), "lumivorten: the connection to the display was lost\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Xvfb, Depth8, ::testing::Values(8),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Xvfb, Depth24, ::testing::Values(24),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Xvfb, AnyDepth, ::testing::Values(24, 16),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

}  // namespace
