// The SDL platform on SDL's dummy video driver: no display needed.
#include "platform/sdl/sdl_platform.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace lumi::platform {
namespace {

constexpr int kW = 421;
constexpr int kH = 268;

// What the window procedure saw, and what it does on WM_PAINT.
struct ProcLog {
  std::vector<Message> seen;
  SdlPlatform* platform = nullptr;
  bool compat = false;
  // First pixel of the window surface when each message arrived.
  std::vector<std::uint32_t> surfaceAtMessage;
};
// The procedure is a plain function with no user pointer, so the tests reach their log through
// this global. It must be set before a presenter opens, because opening already sends WM_CREATE.
ProcLog* procLog = nullptr;

LResult recordingProc(WindowHandle w, std::uint32_t m, WParam wp, LParam lp) {
  procLog->seen.push_back(Message{w, m, wp, lp});
  SDL_Surface* s = w ? SDL_GetWindowSurface(static_cast<SDL_Window*>(w)) : nullptr;
  // Sampled before any painting below, so it shows what was on the surface when the message
  // arrived. Reading 32 bits fits a surface with four bytes per pixel; the mask drops the unused
  // top byte.
  procLog->surfaceAtMessage.push_back(
      s && s->pixels ? *static_cast<std::uint32_t*>(s->pixels) & 0xFFFFFF : 0);
  if (m == WM_PAINT && procLog->compat) procLog->platform->paintCompat();
  return 0;
}

std::vector<std::uint32_t> testFrame(std::uint32_t seed) {
  std::vector<std::uint32_t> f(kW * kH);
  // The multiplier is odd and the frame's 112828 pixels are far fewer than 2^24, so all colours in
  // a frame differ and a shifted or swapped pixel is noticed. Pixel 0 is the seed itself:
  // testFrame(1) starts with 0xFF000001.
  for (int i = 0; i < kW * kH; ++i) f[i] = 0xFF000000u | ((i * 2654435761u + seed) & 0xFFFFFF);
  return f;
}

// The surface's pixels as 0x00RRGGBB, row by row.
std::vector<std::uint32_t> surfacePixels(SDL_Window* window) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  std::vector<std::uint32_t> out;
  // Any other layout gives an empty vector, so a comparison with a full frame fails instead of
  // comparing misread pixels.
  if (s == nullptr || s->format->format != SDL_PIXELFORMAT_RGB888) return out;
  for (int r = 0; r < s->h; ++r) {
    // pitch is in bytes and may be larger than 4 * w, so each row's start is computed on a byte
    // pointer.
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + r * s->pitch);
    for (int c = 0; c < s->w; ++c) out.push_back(row[c] & 0xFFFFFF);
  }
  return out;
}

std::vector<std::uint32_t> rgbOnly(const std::vector<std::uint32_t>& f) {
  std::vector<std::uint32_t> out(f);
  for (auto& p : out) p &= 0xFFFFFF;
  return out;
}

class DummyDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads the driver name when video starts, so it has to be set before initialise().
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(platform.initialise()) << platform.error();
    log.platform = &platform;
    procLog = &log;
  }
  void TearDown() override { procLog = nullptr; }

  bool openNative() {
    return platform.openNativePresenter("Lumivorten musicdisk", kW, kH, recordingProc, CS_DBLCLKS,
                                        &window);
  }
  bool openCompat() {
    log.compat = true;
    return platform.openCompatPresenter("Lumivorten musicdisk (compatibility mode)", kW, kH,
                                        recordingProc, CS_DBLCLKS, &window);
  }
  SDL_Window* sdlWindow() const { return static_cast<SDL_Window*>(window); }

  SdlPlatform platform;
  ProcLog log;
  WindowHandle window = nullptr;
};

TEST_F(DummyDisplay, NativeOpenMakesTheFixedSizeWindowAndSendsCreate) {
  ASSERT_TRUE(openNative()) << platform.error();
  ASSERT_NE(window, nullptr);
  int w = 0, h = 0;
  SDL_GetWindowSize(sdlWindow(), &w, &h);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow()), "Lumivorten musicdisk");
  EXPECT_EQ(SDL_GetWindowFlags(sdlWindow()) & SDL_WINDOW_RESIZABLE, 0u);
  ASSERT_FALSE(log.seen.empty());
  EXPECT_EQ(log.seen[0].message, WM_CREATE);
  EXPECT_EQ(log.seen[0].window, window);
}

TEST_F(DummyDisplay, NativePresentConvertsTheWholeFrameIntoTheWindowSurface) {
  ASSERT_TRUE(openNative());
  std::vector<std::uint32_t> frame = testFrame(1);
  EXPECT_TRUE(platform.presentNative(frame.data()));
  EXPECT_EQ(surfacePixels(sdlWindow()), rgbOnly(frame));
  frame = testFrame(99);
  EXPECT_TRUE(platform.presentNative(frame.data()));
  EXPECT_EQ(surfacePixels(sdlWindow()), rgbOnly(frame));
}

TEST_F(DummyDisplay, NativePresentHandsWaitingMessagesToTheProcedureFirst) {
  ASSERT_TRUE(openNative());
  std::vector<std::uint32_t> first = testFrame(1), second = testFrame(2);
  // The checks below tell the two frames apart by pixel 0, which would prove nothing if it were
  // equal in both.
  ASSERT_NE(first[0] & 0xFFFFFF, second[0] & 0xFFFFFF);
  platform.presentNative(first.data());
  log.seen.clear();
  log.surfaceAtMessage.clear();
  platform.postMessage(window, WM_CHAR, 'm', 0);
  platform.postMessage(nullptr, WM_CHAR, 'x', 0);  // not the window's: stays
  platform.postMessage(window, moduleEndMessage, 0, 0);
  platform.presentNative(second.data());
  ASSERT_EQ(log.seen.size(), 2u);
  EXPECT_EQ(log.seen[0].message, WM_CHAR);
  EXPECT_EQ(log.seen[1].message, moduleEndMessage);
  // Both were handled while the surface still showed the earlier frame.
  EXPECT_EQ(log.surfaceAtMessage[0], first[0] & 0xFFFFFF);
  EXPECT_EQ(log.surfaceAtMessage[1], first[0] & 0xFFFFFF);
  EXPECT_EQ(surfacePixels(sdlWindow())[0], second[0] & 0xFFFFFF);
  Message left;
  ASSERT_TRUE(platform.getMessage(left));
  EXPECT_EQ(left.window, nullptr);
  EXPECT_EQ(left.wParam, static_cast<WParam>('x'));
}

TEST_F(DummyDisplay, CompatPresentPaintsThroughTheProcedureAndRepaintsTheLastFrame) {
  ASSERT_TRUE(openCompat()) << platform.error();
  log.seen.clear();
  std::vector<std::uint32_t> frame = testFrame(5);
  EXPECT_TRUE(platform.presentCompat(frame.data()));
  ASSERT_EQ(log.seen.size(), 1u);
  EXPECT_EQ(log.seen[0].message, WM_PAINT);
  EXPECT_EQ(surfacePixels(sdlWindow()), rgbOnly(frame));
  // A paint request repaints whatever the frame holds now.
  std::vector<std::uint32_t> changed = testFrame(6);
  // Writes into the same storage presentCompat() was given. The repaint shows the new pixels, so
  // the platform keeps the pointer and not a copy, and a caller must keep that buffer alive for as
  // long as paints can come.
  std::copy(changed.begin(), changed.end(), frame.begin());
  platform.paintCompat();
  EXPECT_EQ(surfacePixels(sdlWindow()), rgbOnly(frame));
}

TEST_F(DummyDisplay, ExposureBecomesOneWaitingPaint) {
  ASSERT_TRUE(openNative());
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(sdlWindow());
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&e);
  SDL_PushEvent(&e);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = e.window.windowID;
  key.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&key);
  platform.postMessage(window, animateMessage, 0, 0);
  std::vector<std::uint32_t> got;
  Message m;
  while (platform.peekWindowMessage(window, m)) got.push_back(m.message);
  // SDL may add exposures of its own when the window is shown; count ours.
  int paints = 0, keys = 0, animates = 0;
  for (std::uint32_t g : got) {
    paints += g == WM_PAINT;
    keys += g == WM_KEYDOWN;
    animates += g == animateMessage;
  }
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(animates, 1);
  // Default processing of a paint validates the window: a paint that waits
  // is dropped, and only a new exposure queues one again.
  SDL_PushEvent(&e);
  // A handle that matches no window lets the peek take in SDL's events while removing none of the
  // queued messages, so the paint is waiting when the default procedure runs.
  WindowHandle nobody = reinterpret_cast<WindowHandle>(0x1);
  EXPECT_FALSE(platform.peekWindowMessage(nobody, m));  // translates the exposure
  platform.defaultWindowProc(window, WM_PAINT, 0, 0);
  EXPECT_FALSE(platform.peekWindowMessage(window, m));
  SDL_PushEvent(&e);
  ASSERT_TRUE(platform.peekWindowMessage(window, m));
  EXPECT_EQ(m.message, WM_PAINT);
}

TEST_F(DummyDisplay, PostFromAnotherThreadWakesTheWaitingLoop) {
  ASSERT_TRUE(openNative());
  Message m;
  while (platform.peekWindowMessage(window, m)) {
  }
  auto start = std::chrono::steady_clock::now();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform.postMessage(window, moduleEndMessage, 0, 0);
  });
  ASSERT_TRUE(platform.getMessage(m));
  auto waited = std::chrono::steady_clock::now() - start;
  poster.join();
  EXPECT_EQ(m.message, moduleEndMessage);
  // The wait must last about as long as the poster's sleep: a much shorter one means something
  // else ended it, and two seconds or more that the post did not wake the loop.
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
}

TEST_F(DummyDisplay, TimersTickThroughTheLoopUntilKilled) {
  ASSERT_TRUE(openNative());
  Message m;
  while (platform.peekWindowMessage(window, m)) {
  }
  std::uint32_t start = platform.timeMs();
  EXPECT_EQ(platform.setTimer(window, 3, 50), 3u);
  ASSERT_TRUE(platform.getMessage(m));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 3u);
  // The period is 50 ms; one less is accepted because the clock counts whole milliseconds.
  EXPECT_GE(platform.timeMs() - start, 49u);
  // Sleeping through several periods leaves one tick waiting, no more.
  platform.sleepMs(180);
  int ticks = 0;
  while (platform.peekWindowMessage(window, m)) ticks += m.message == WM_TIMER;
  EXPECT_EQ(ticks, 1);
  // After this sleep another 50 ms period has passed, so a tick is due when the timer is killed,
  // and killing must discard it. The second killTimer() finds no timer and returns false.
  platform.sleepMs(60);
  EXPECT_TRUE(platform.killTimer(window, 3));
  EXPECT_FALSE(platform.peekWindowMessage(window, m));
  EXPECT_FALSE(platform.killTimer(window, 3));
}

TEST_F(DummyDisplay, TrackingLeaveWithThePointerOutsideQueuesTheLeaveAtOnce) {
  ASSERT_TRUE(openNative());
  Message m;
  while (platform.peekWindowMessage(window, m)) {
  }
  // No pointer has entered the window, so no LEAVE event would follow; without an immediate
  // message the program would wait for it in vain.
  platform.trackMouseLeave(window);
  ASSERT_TRUE(platform.peekWindowMessage(window, m));
  EXPECT_EQ(m.message, WM_MOUSELEAVE);
  EXPECT_FALSE(platform.peekWindowMessage(window, m));
}

TEST_F(DummyDisplay, ClosingDestroysTheWindow) {
  ASSERT_TRUE(openNative());
  std::uint32_t id = SDL_GetWindowID(sdlWindow());
  platform.closeNativePresenter();
  // Looked up by the id saved earlier, since the window pointer is no longer valid after closing.
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
  EXPECT_FALSE(platform.presentNative(testFrame(1).data()));
}

TEST(SdlPlatformExit, EndsAtOnceWithTheCodeWithoutExitHandlers) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Ending the process can only be watched from outside, so a child does it and the parent sees
  // two things: its exit code and whether the handler wrote a byte to the pipe.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    // Static, because atexit() takes a plain function pointer and a lambda that captures cannot
    // become one.
    static int out = fds[1];
    std::atexit([] {
      if (write(out, "x", 1) < 0) _exit(99);
    });
    SdlPlatform p;
    p.exitProcess(3);
  }
  // The parent must close its own copy of the write end. While any copy is open, read() below
  // would wait for data instead of returning 0 at the end of the pipe.
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  char c;
  EXPECT_EQ(read(fds[0], &c, 1), 0);  // no exit handler ran
  close(fds[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

// A procedure that presents after every typed character, as the program's
// does, and notes how deeply presents nest inside one another.
struct FloodLog {
  SdlPlatform* platform = nullptr;
  bool compat = false;
  int depth = 0;
  int deepest = 0;
  std::vector<int> typed;  // each character's number, in the order handled
  std::vector<std::uint32_t> frame = testFrame(7);
};
FloodLog* floodLog = nullptr;

// lp carries the character's number, which is also written to pixel 0, so the surface tells which
// character was last presented. The depth is counted around the present, as the present itself may
// deliver more characters to this procedure.
LResult floodProc(WindowHandle, std::uint32_t m, WParam, LParam lp) {
  FloodLog& f = *floodLog;
  if (m == WM_PAINT && f.compat) f.platform->paintCompat();
  if (m != WM_CHAR) return 0;
  ++f.depth;
  f.deepest = std::max(f.deepest, f.depth);
  f.typed.push_back(static_cast<int>(lp));
  f.frame[0] = 0xFF000000u | static_cast<std::uint32_t>(lp);
  if (f.compat)
    f.platform->presentCompat(f.frame.data());
  else
    f.platform->presentNative(f.frame.data());
  --f.depth;
  return 0;
}

class InputFlood : public DummyDisplay, public ::testing::WithParamInterface<bool> {};

// Thousands of messages waiting at once are handled one after another at a
// bounded depth, each once and in order, and the last frame is what shows.
TEST_P(InputFlood, WaitingMessagesNestNoDeeperThanOneLevel) {
  FloodLog flood;
  flood.platform = &platform;
  flood.compat = GetParam();
  floodLog = &flood;
  ASSERT_TRUE(flood.compat
                  ? platform.openCompatPresenter("flood", kW, kH, floodProc, CS_DBLCLKS, &window)
                  : platform.openNativePresenter("flood", kW, kH, floodProc, CS_DBLCLKS, &window));
  constexpr int kMessages = 5000;
  for (int i = 0; i < kMessages; ++i) platform.postMessage(window, WM_CHAR, 'x', i);
  Message m;
  // The size is tested first because getMessage() blocks when the queue is empty: a single
  // dispatch can handle many characters through the present's pump, and the last may go that way.
  while (flood.typed.size() < static_cast<std::size_t>(kMessages) && platform.getMessage(m))
    platform.dispatchMessage(m);
  floodLog = nullptr;
  std::printf("%d waiting messages handled at a depth of %d\n", kMessages, flood.deepest);
  // Depth 1 is the character dispatched by the loop and depth 2 the ones its present delivers; a
  // present at depth 2 must deliver none. Otherwise 5000 waiting messages could nest thousands
  // deep and exhaust the stack.
  EXPECT_LE(flood.deepest, 2);
  ASSERT_EQ(flood.typed.size(), static_cast<std::size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_EQ(flood.typed[i], i) << i;
  }
  if (!flood.compat) {
    // Pixel 0 holds the number of the last character, 4999. All presents share one frame, so an
    // outer present that finishes late still draws the newest contents.
    EXPECT_EQ(surfacePixels(sdlWindow())[0], static_cast<std::uint32_t>(kMessages - 1));
  }
}

INSTANTIATE_TEST_SUITE_P(SdlPlatform, InputFlood, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Compat" : "Native");
                         });

// An animation that posts its next step from each step, as the program's
// does, with input waiting: a present's pump answers the input and leaves
// the animation to the message loop, so no step runs inside a present and
// every frame of the animation answers all input waiting then.
struct AnimationLog {
  SdlPlatform* platform = nullptr;
  WindowHandle window = nullptr;
  int steps = 0;
  int nestedSteps = 0;
  int presenting = 0;
  std::vector<int> typedAtStep;
  std::vector<std::uint32_t> frame = testFrame(3);
};
AnimationLog* animationLog = nullptr;

LResult animationProc(WindowHandle, std::uint32_t m, WParam, LParam) {
  AnimationLog& a = *animationLog;
  if (m == WM_CHAR) a.typedAtStep.push_back(a.steps);
  if (m != animateMessage) return 0;
  // Tested before presenting is raised for this step, so a nonzero count means another present is
  // still running further up the stack.
  if (a.presenting > 0) ++a.nestedSteps;
  ++a.steps;
  ++a.presenting;
  a.platform->presentNative(a.frame.data());
  --a.presenting;
  // Steps 1 to 49 each post one successor and step 50 posts none, so a single message starts a run
  // of exactly fifty.
  if (a.steps < 50) a.platform->postMessage(a.window, animateMessage, 0, 0);
  return 0;
}

TEST_F(DummyDisplay, APresentLeavesTheAnimationToTheLoop) {
  AnimationLog log;
  log.platform = &platform;
  animationLog = &log;
  ASSERT_TRUE(platform.openNativePresenter("animation", kW, kH, animationProc, CS_DBLCLKS, &window));
  log.window = window;
  platform.postMessage(window, animateMessage, 0, 0);
  for (int i = 0; i < 10; ++i) platform.postMessage(window, WM_CHAR, 'x', i);
  // A present from outside any handler: the input goes, the step stays.
  platform.presentNative(log.frame.data());
  EXPECT_EQ(log.steps, 0);
  EXPECT_EQ(log.typedAtStep.size(), 10u);
  Message m;
  while (log.steps < 50 && platform.getMessage(m)) {
    platform.dispatchMessage(m);
    // Step 10 has already posted step 11, so these five wait behind it. Step 11 raises the count
    // before it presents, and its present's pump answers them, which is why they are recorded with
    // 11.
    if (log.steps == 10) {
      for (int i = 0; i < 5; ++i) platform.postMessage(window, WM_CHAR, 'y', i);
    }
  }
  animationLog = nullptr;
  EXPECT_EQ(log.nestedSteps, 0);
  ASSERT_EQ(log.typedAtStep.size(), 15u);
  // Typed during step 10: answered by the present of step 11.
  for (std::size_t i = 10; i < 15; ++i) EXPECT_EQ(log.typedAtStep[i], 11) << i;
}

}  // namespace
}  // namespace lumi::platform
