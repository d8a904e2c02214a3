// The scaled window on X servers of their own: the default scale on a
// 1920 x 1440 screen, every frame pixel shown as a sharp block by both
// presenters, and pointer input reaching the controls in frame pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

#include "tests/support/x_session.h"

namespace {

using namespace lumi::xtest;

// The frame with each pixel as a scale x scale block.
std::vector<std::uint32_t> enlarged(const std::vector<std::uint32_t>& frame, int scale) {
  std::vector<std::uint32_t> out(frame.size() * scale * scale);
  const int cols = kFrameCols * scale;
  for (int y = 0; y < kFrameRows * scale; ++y)
    for (int x = 0; x < cols; ++x)
      out[static_cast<std::size_t>(y) * cols + x] = frame[(y / scale) * kFrameCols + x / scale];
  return out;
}

class Scaled : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<XServer>(24, 1920, 1440);
    ASSERT_NE(server->display(), nullptr) << server->error();
  }
  void TearDown() override { server.reset(); }

  ProgramRun launch(std::vector<std::string> args = {}) {
    LaunchOptions o;
    o.workDir = LUMI_ROOT;
    o.args = std::move(args);
    o.audioDriver = "dummy";
    return ProgramRun(*server, LUMI_PROGRAM, o);
  }
  void send(std::vector<std::string> args) {
    lastSend_ = Clock::now();
    ASSERT_TRUE(xdotool(*server, std::move(args))) << "xdotool failed (is it installed?)";
  }
  // Waits for the window and a steady screen after Space started playback.
  void startSteady(ProgramRun& p, Window* w) {
    *w = p.findWindow();
    ASSERT_NE(*w, 0u) << "no window appeared; stderr: " << p.errorOutput();
    ASSERT_TRUE(waitForInputFocus(server->display(), *w));
    send({"mousemove", "0", "0"});
    send({"key", "--delay", "0", "space"});
    ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_)) << "the program never came to rest";
  }
  void expectClientSize(Window w, int width, int height) {
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(server->display(), w, &wa));
    EXPECT_EQ(wa.width, width);
    EXPECT_EQ(wa.height, height);
  }
  // The screen shows the last frame, each pixel as a scale x scale block.
  void expectScreenIsFrameEnlarged(ProgramRun& p, Window w, int scale) {
    const std::vector<std::uint32_t> frame = p.lastFrame();
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameCols * kFrameRows));
    ChannelBits bits;
    const std::vector<std::uint32_t> screen = screenshot(server->display(), w, &bits, kFrameCols * scale, kFrameRows * scale);
    ASSERT_EQ(screen.size(), frame.size() * scale * scale);
    std::string first;
    EXPECT_EQ(differingPixels(screen, asShown(enlarged(frame, scale), bits), &first), 0) << first;
  }

  std::unique_ptr<XServer> server;
  Clock::time_point lastSend_ = Clock::time_point::min();
};

// 1440 rows allow scale 2 (1440 / 720), and 842 x 536 fits 80 % of the
// screen: the default window is the frame doubled pixel for pixel, through
// either presenter.
TEST_F(Scaled, DefaultOnA1440RowScreenIsTheFrameDoubled) {
  for (const char* mode : {"", "gdi"}) {
    SCOPED_TRACE(*mode ? "compatibility presenter" : "native presenter");
    ProgramRun p = launch(*mode ? std::vector<std::string>{mode} : std::vector<std::string>{});
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
    expectClientSize(w, 842, 536);
    expectScreenIsFrameEnlarged(p, w, 2);
  }
}

// --scale sets the factor whatever the screen suggests; 1 is today's window.
TEST_F(Scaled, ScaleOptionSetsTheFactor) {
  for (int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    ProgramRun p = launch({"--scale", std::to_string(scale)});
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
    expectClientSize(w, kFrameCols * scale, kFrameRows * scale);
    expectScreenIsFrameEnlarged(p, w, scale);
  }
}

// --scale 5 makes a window 2105 pixels wide, wider than the screen: the
// window is at scale 4 instead, and one line on stderr says so.
TEST_F(Scaled, AScaleTooLargeForTheScreenBecomesTheLargestThatFits) {
  ProgramRun p = launch({"--scale", "5"});
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
  expectClientSize(w, kFrameCols * 4, kFrameRows * 4);
  expectScreenIsFrameEnlarged(p, w, 4);
  const std::string err = p.errorOutput();
  std::printf("stderr: %s", err.c_str());
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_NE(err.find("--scale 5"), std::string::npos) << err;
  EXPECT_NE(err.find("scale 4"), std::string::npos) << err;
}

// At scale 2 the pointer over the next-piece button (rows 237 to 249,
// columns 344 to 361 of the frame) lights that button and nothing else, and
// a click on the track-list button (rows 228 to 255, columns 374 to 401)
// opens the list.
TEST_F(Scaled, PointerReachesButtonsInFramePixels) {
  ProgramRun p = launch({"--scale", "2"});
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(startSteady(p, &w));
  const std::string id = std::to_string(w);
  const std::vector<std::uint32_t> before = p.lastFrame();
  // Frame pixel (243, 352) is window pixel (486, 704) and (487, 705).
  send({"mousemove", "--window", id, "705", "487"});
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  const std::vector<std::uint32_t> hovered = p.lastFrame();
  ASSERT_EQ(hovered.size(), before.size());
  int changed = 0, outside = 0;
  for (int i = 0; i < kFrameCols * kFrameRows; ++i) {
    if ((hovered[i] & 0xFFFFFF) == (before[i] & 0xFFFFFF)) continue;
    ++changed;
    const int r = i / kFrameCols, c = i % kFrameCols;
    if (r < 237 || r > 249 || c < 344 || c > 361) ++outside;
  }
  EXPECT_GT(changed, 0) << "the button under the pointer did not light";
  EXPECT_EQ(outside, 0);
  // Frame pixel (241, 387) is window pixel (482..483, 774..775).
  send({"mousemove", "--window", id, "774", "482"});
  send({"click", "1"});
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  const std::vector<std::uint32_t> list = p.lastFrame();
  int panelChanged = 0;
  for (int r = 0; r < kFrameRows; ++r)
    for (int c = 0; c < 220; ++c)
      if ((list[r * kFrameCols + c] & 0xFFFFFF) != (hovered[r * kFrameCols + c] & 0xFFFFFF))
        ++panelChanged;
  std::printf("%d pixels of the panel changed\n", panelChanged);
  EXPECT_GT(panelChanged, 1000) << "the track list did not open";
  expectScreenIsFrameEnlarged(p, w, 2);
}

}  // namespace

namespace {

// Full screen on screens of 1920 x 1080 and 3840 x 2160: the frame at the
// largest whole scale that fits (4 and 8), centred on black.
struct Screen {
  int width;
  int height;
  int scale;
};

class FullScreen : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    server = std::make_unique<XServer>(24, GetParam().width, GetParam().height);
    ASSERT_NE(server->display(), nullptr) << server->error();
  }
  void TearDown() override { server.reset(); }
  ProgramRun launch(std::vector<std::string> args = {}) {
    LaunchOptions o;
    o.workDir = LUMI_ROOT;
    o.args = std::move(args);
    o.audioDriver = "dummy";
    return ProgramRun(*server, LUMI_PROGRAM, o);
  }
  void send(std::vector<std::string> args) {
    lastSend_ = Clock::now();
    ASSERT_TRUE(xdotool(*server, std::move(args))) << "xdotool failed (is it installed?)";
  }
  // The window's place on the screen and its size.
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Place placeOf(Window w) {
    Place p;
    XWindowAttributes wa;
    if (!XGetWindowAttributes(server->display(), w, &wa)) return p;
    Window child;
    XTranslateCoordinates(server->display(), w, DefaultRootWindow(server->display()), 0, 0, &p.x, &p.y, &child);
    p.width = wa.width;
    p.height = wa.height;
    return p;
  }
  // Waits until the window covers the screen (or no longer does), up to 20 s
  // on a busy machine.
  bool waitCovers(Window w, bool covers) {
    for (int i = 0; i < 400; ++i) {
      const Place p = placeOf(w);
      const bool full = p.x == 0 && p.y == 0 && p.width == GetParam().width && p.height == GetParam().height;
      if (full == covers) return true;
      sleepMs(50);
    }
    return false;
  }
  // The whole screen shows the last frame enlarged, centred, on black.
  void expectScreenIsFrameCentred(ProgramRun& p, Window w) {
    const Screen s = GetParam();
    const std::vector<std::uint32_t> frame = p.lastFrame();
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameCols * kFrameRows));
    ChannelBits bits;
    const std::vector<std::uint32_t> screen = screenshot(server->display(), w, &bits, s.width, s.height);
    ASSERT_EQ(screen.size(), static_cast<std::size_t>(s.width) * s.height);
    const std::vector<std::uint32_t> block = asShown(enlarged(frame, s.scale), bits);
    const int left = (s.width - kFrameCols * s.scale) / 2, top = (s.height - kFrameRows * s.scale) / 2;
    long wrong = 0;
    std::string first;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const int fx = x - left, fy = y - top;
        const bool inside = fx >= 0 && fy >= 0 && fx < kFrameCols * s.scale && fy < kFrameRows * s.scale;
        const std::uint32_t want = inside ? block[static_cast<std::size_t>(fy) * kFrameCols * s.scale + fx] : 0;
        const std::uint32_t got = screen[static_cast<std::size_t>(y) * s.width + x] & 0xFFFFFF;
        if ((want & 0xFFFFFF) == got) continue;
        if (wrong++ == 0) {
          char text[120];
          std::snprintf(text, sizeof text, "screen (%d, %d): 0x%06X, expected 0x%06X", x, y, got, want & 0xFFFFFF);
          first = text;
        }
      }
    EXPECT_EQ(wrong, 0) << first;
  }

  std::unique_ptr<XServer> server;
  Clock::time_point lastSend_ = Clock::time_point::min();
};

// F11 fills the screen; a click on the TRACKS knob opens the list there; F11
// gives the window back its size and place, and Alt+Enter does the same
// as F11.
TEST_P(FullScreen, KeysToggleItTheScreenIsTheFrameCentredAndClicksWork) {
  const Screen s = GetParam();
  ProgramRun p = launch();
  const Window w = p.findWindow();
  ASSERT_NE(w, 0u) << p.errorOutput();
  ASSERT_TRUE(waitForInputFocus(server->display(), w));
  send({"mousemove", "0", "0"});
  send({"key", "--delay", "0", "space"});
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  const Place windowed = placeOf(w);

  for (const char* key : {"F11", "alt+Return"}) {
    SCOPED_TRACE(key);
    send({"key", "--delay", "0", key});
    ASSERT_TRUE(waitCovers(w, true)) << "the window did not fill the screen";
    ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
    expectScreenIsFrameCentred(p, w);
    send({"key", "--delay", "0", key});
    ASSERT_TRUE(waitCovers(w, false));
    ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
    const Place back = placeOf(w);
    EXPECT_EQ(back.x, windowed.x);
    EXPECT_EQ(back.y, windowed.y);
    EXPECT_EQ(back.width, windowed.width);
    EXPECT_EQ(back.height, windowed.height);
  }

  // In full screen, frame pixel (241, 387) of the TRACKS knob is at the
  // centre of its block.
  send({"key", "--delay", "0", "F11"});
  ASSERT_TRUE(waitCovers(w, true));
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  const std::vector<std::uint32_t> before = p.lastFrame();
  const int left = (s.width - kFrameCols * s.scale) / 2, top = (s.height - kFrameRows * s.scale) / 2;
  send({"mousemove", std::to_string(left + 387 * s.scale + s.scale / 2),
        std::to_string(top + 241 * s.scale + s.scale / 2)});
  send({"click", "1"});
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  const std::vector<std::uint32_t> list = p.lastFrame();
  ASSERT_EQ(list.size(), before.size());
  int panelChanged = 0;
  for (int r = 0; r < kFrameRows; ++r)
    for (int c = 0; c < 220; ++c)
      panelChanged += ((list[r * kFrameCols + c] ^ before[r * kFrameCols + c]) & 0xFFFFFF) != 0;
  EXPECT_GT(panelChanged, 1000) << "the click did not open the track list";
  expectScreenIsFrameCentred(p, w);
  EXPECT_EQ(p.errorOutput(), "");
}

// --fullscreen starts in it; F11 then leaves it for the window the display
// suggests (scale 1 on 1080 rows, 3 on 2160), centred.
TEST_P(FullScreen, TheOptionStartsInItAndF11LeavesForTheUsualWindow) {
  const Screen s = GetParam();
  ProgramRun p = launch({"--fullscreen"});
  const Window w = p.findWindow();
  ASSERT_NE(w, 0u) << p.errorOutput();
  ASSERT_TRUE(waitCovers(w, true)) << "the window did not start in full screen";
  ASSERT_TRUE(waitForInputFocus(server->display(), w));
  send({"mousemove", "0", "0"});
  send({"key", "--delay", "0", "space"});
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  expectScreenIsFrameCentred(p, w);
  send({"key", "--delay", "0", "F11"});
  ASSERT_TRUE(waitCovers(w, false));
  ASSERT_TRUE(p.waitSteady(1500, 30000, lastSend_));
  const int scale = s.height / 720;
  const Place place = placeOf(w);
  EXPECT_EQ(place.width, kFrameCols * scale);
  EXPECT_EQ(place.height, kFrameRows * scale);
  EXPECT_EQ(place.x, (s.width - kFrameCols * scale) / 2);
  EXPECT_EQ(place.y, (s.height - kFrameRows * scale) / 2);
  EXPECT_EQ(p.errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreen,
                         ::testing::Values(Screen{1920, 1080, 4}, Screen{3840, 2160, 8}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
