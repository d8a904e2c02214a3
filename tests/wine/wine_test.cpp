// The Windows program under Wine, on X servers of its own. Each test starts
// Xvfb, runs lumivorten.exe there through Wine from the source root (which
// holds music/), with LUMI_FRAME_DUMP set so that the program writes every
// frame it shows to a file, and LUMI_AUDIO_FILE when the sound is to be
// captured. Window facts that only Windows knows (class name and styles)
// come from window_probe.exe, run in the same Wine session.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The core's headers first: X11's headers define names the core uses
// (CursorShape) as macros.
#include "assets/asset_table.h"
#include "tests/e2e/sound_match.h"
#include "tests/support/harness.h"

#include <X11/Xlib.h>

#include "tests/support/icon_pixels.h"
#include "tests/support/x_session.h"

namespace {

using namespace lumi::xtest;
using lumi::e2e::findOpening;
using lumi::e2e::firstSound;
using lumi::e2e::frameCount;
using lumi::e2e::kRate;
using lumi::e2e::renderOpening;
using lumi::e2e::rms;
using lumi::e2e::Sound;

// The intro: 0.8 s slide and 6 s hold, then track 1 starts.
constexpr double kIntroMs = 6800;
constexpr float kSilence = 1e-6f;
constexpr const char* kTitle = "Lumivorten musicdisk";
constexpr const char* kCompatTitle = "Lumivorten musicdisk (compatibility mode)";

std::vector<std::string> wineEnvironment() {
  return {"WINEPREFIX=" LUMI_WINE_PREFIX, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

// Runs a command to its end with Wine's environment on a display (may be
// empty); its stdout goes to `output` when given.
int runToEnd(std::vector<std::string> args, const std::string& display,
             std::string* output = nullptr, int timeoutMs = 120000) {
  TempDir dir("lumi-wine-cmd");
  std::vector<std::string> env = wineEnvironment();
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  const std::string out = dir.path() + "/stdout";
  // spawn sends stdout nowhere: the shell puts it in a file.
  std::string command;
  for (const std::string& a : args) command += "'" + a + "' ";
  command += "> '" + out + "'";
  pid_t pid = spawn({"/bin/sh", "-c", command}, env, LUMI_ROOT);
  int status = 0;
  if (!waitExit(pid, timeoutMs, &status)) {
    stopProcess(pid);
    return -1;
  }
  if (output != nullptr) {
    output->clear();
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) output->append(buffer, n);
      std::fclose(f);
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends every Wine process of the prefix, the desktop process included: it
// stays bound to the X display it was started on, and every test has a
// display of its own.
void endWineSession() { runToEnd({findTool("wineserver"), "-k"}, "", nullptr, 30000); }

// The Wine prefix is made once for the whole run: the first start of Wine
// in a fresh prefix takes far longer than any test should wait.
class WinePrefix : public ::testing::Environment {
 public:
  void SetUp() override {
    if (fileExists(LUMI_WINE_PREFIX "/system.reg")) return;
    std::string out;
    const int code = runToEnd({findTool("wine"), "wineboot", "--init"}, "", &out, 300000);
    ASSERT_EQ(code, 0) << "wineboot failed: " << out;
    endWineSession();
  }
};
const auto* const winePrefix = ::testing::AddGlobalTestEnvironment(new WinePrefix);

// name=value lines as window_probe prints them.
std::map<std::string, std::string> parseProbe(const std::string& text) {
  std::map<std::string, std::string> values;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return values;
}

// Piece 1's description at rest, composed by the core here, from the
// source root (which holds music/).
const std::vector<std::uint32_t>& composedDescription() {
  static const std::vector<std::uint32_t> frame = [] {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(LUMI_ROOT);
    lumi::testing::Harness h;
    h.reachTextShown();
    std::filesystem::current_path(here);
    const lumi::Image& f = h.d().frame;
    std::vector<std::uint32_t> pixels(f.pixels, f.pixels + static_cast<std::size_t>(f.rows) * f.cols);
    for (std::uint32_t& px : pixels) px &= 0x00FFFFFF;
    return pixels;
  }();
  return frame;
}

class OnWine : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Wine makes and destroys helper windows of its own at any time; a
    // window that went away between listing and looking is no failure.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    endWineSession();
    server = std::make_unique<XServer>(GetParam());
    ASSERT_NE(server->display(), nullptr) << server->error();
  }
  void TearDown() override {
    endWineSession();
    server.reset();
  }

  // lumivorten.exe through Wine, run from the source root; with
  // captureSound its output writes the sound to a file instead of a device.
  std::unique_ptr<ProgramRun> launch(std::vector<std::string> args = {},
                                     bool captureSound = false) {
    LaunchOptions o;
    o.workDir = LUMI_ROOT;
    o.args = std::move(args);
    o.args.insert(o.args.begin(), LUMI_WINDOWS_PROGRAM);
    o.audioDriver = captureSound ? "disk" : "none";
    o.extraEnv = wineEnvironment();
    return std::make_unique<ProgramRun>(*server, findTool("wine"), o);
  }
  void send(std::vector<std::string> args) {
    lastSend_ = Clock::now();
    const std::string what = args.empty() ? std::string() : args[0];
    ASSERT_TRUE(xdotool(*server, std::move(args))) << "xdotool " << what << " failed";
  }
  // Waits for the window and the first frame. Wine leaves the X input focus
  // to a window manager, and there is none: the focus stays with the
  // pointer, which goes into the window over the description text, where
  // nothing is hovered.
  void start(ProgramRun& p, Window* w, Clock::time_point* firstFrame = nullptr) {
    *w = p.findWindow(60000);
    ASSERT_NE(*w, 0u) << "no window appeared; stderr: " << p.errorOutput();
    ASSERT_TRUE(xdotool(*server, {"mousemove", "--window", std::to_string(*w), "100", "150"}));
    Clock::time_point first;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!p.frames().firstChange(&first)) {
      ASSERT_LT(Clock::now(), end) << "the program showed no frame";
      sleepMs(10);
    }
    if (firstFrame != nullptr) *firstFrame = first;
  }
  // What window_probe.exe reports about the running program's window.
  std::map<std::string, std::string> probe() {
    std::string out;
    const int code = runToEnd({findTool("wine"), LUMI_WINDOW_PROBE}, server->name(), &out);
    EXPECT_EQ(code, 0) << "window_probe found no window of class musicdisk: " << out;
    return parseProbe(out);
  }
  // The client area on screen must be the last frame the program showed,
  // each channel cut to the bits the visual keeps (all 8 at depth 24, the
  // 5-6-5 reduction at depth 16).
  void expectScreenIsFrame(ProgramRun& p, Window w) {
    const std::vector<std::uint32_t> frame = p.lastFrame();
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameCols * kFrameRows));
    ChannelBits bits;
    const std::vector<std::uint32_t> screen = screenshot(server->display(), w, &bits);
    ASSERT_EQ(screen.size(), frame.size()) << "no screenshot of the window";
    if (GetParam() == 16) {
      EXPECT_EQ(bits.red, 5);
      EXPECT_EQ(bits.green, 6);
      EXPECT_EQ(bits.blue, 5);
    }
    std::string first;
    EXPECT_EQ(differingPixels(screen, asShown(frame, bits), &first), 0) << first;
  }
  void expectCleanExit(ProgramRun& p) {
    int status = 0;
    ASSERT_TRUE(p.ended(10000, &status)) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  std::unique_ptr<XServer> server;
  Clock::time_point lastSend_ = Clock::time_point::min();
};

using Depth24 = OnWine;
using AnyDepth = OnWine;

// Title (with the compatibility suffix exactly when an argument contains
// "gdi"), class name and styles, client area and its place on the screen.
TEST_P(Depth24, WindowFollowsTheArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* title;
    const char* classStyle;  // CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, plus CS_OWNDC for GDI
  };
  const Case cases[] = {
      {{}, kTitle, "0xb"},
      {{"gdi"}, kCompatTitle, "0x2b"},
      {{"nogdi"}, kCompatTitle, "0x2b"},
      {{"GDI"}, kTitle, "0xb"},
  };
  Display* d = server->display();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
    auto p = launch(c.args);
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(start(*p, &w));
    EXPECT_EQ(windowTitle(d, w), c.title);
    auto info = probe();
    EXPECT_EQ(info["class"], "musicdisk");
    EXPECT_EQ(info["title"], c.title);
    EXPECT_EQ(info["classStyle"], c.classStyle);
    // WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, visible and clipping siblings.
    EXPECT_EQ(std::stoul(info["style"], nullptr, 16) & 0x00CF0000ul, 0x00CA0000ul) << info["style"];
    EXPECT_EQ(info["client"], "421x268");
    EXPECT_EQ(info["screen"], "1024x768");
    // The window's icon is the compiled-in 32 x 32 picture (Wine puts a
    // smaller copy of it after it).
    const std::vector<std::uint32_t> expected = expectedIcon();
    std::vector<std::uint32_t> icon = windowIcon(d, w);
    std::printf("_NET_WM_ICON: %zu values\n", icon.size());
    if (icon.size() > expected.size()) icon.resize(expected.size());
    EXPECT_EQ(icon, expected);
    // Centred: the outer rectangle's left and top are half the leftover space.
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(info["outer"].c_str(), "%d,%d,%d,%d", &left, &top, &right, &bottom), 4);
    EXPECT_EQ(left, (1024 - (right - left)) >> 1);
    EXPECT_EQ(top, (768 - (bottom - top)) >> 1);
    // The X window shows the client area: a screenshot of it is the frame.
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &wa));
    EXPECT_GE(wa.width, kFrameCols);
    EXPECT_GE(wa.height, kFrameRows);
  }
}

// The screen holds the composed frame, through DirectDraw and through GDI,
// during the intro's hold and after Space started the description page.
TEST_P(AnyDepth, ScreenShowsTheComposedFrame) {
  for (const char* mode : {"", "gdi"}) {
    SCOPED_TRACE(*mode ? "GDI" : "DirectDraw");
    auto p = launch(*mode ? std::vector<std::string>{mode} : std::vector<std::string>{});
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(start(*p, &w));
    EXPECT_EQ(windowTitle(server->display(), w), *mode ? kCompatTitle : kTitle);
    send({"key", "--delay", "0", "space"});
    ASSERT_TRUE(p->waitSteady(1500, 30000, lastSend_)) << "the program never came to rest";
    expectScreenIsFrame(*p, w);
    // The Windows core composed what the core composes on Linux: piece 1's
    // description at rest.
    const std::vector<std::uint32_t> shown = p->lastFrame();
    ASSERT_EQ(shown.size(), composedDescription().size());
    std::string first;
    EXPECT_EQ(differingPixels(shown, composedDescription(), &first), 0) << first;
  }
}

// Keys and clicks sent through X reach the window procedure: Right changes
// the piece (and its page), a click on the pause button pauses (the button
// blinks), Escape ends the process with code 0 after the exit fade.
TEST_P(Depth24, KeysAndClicksReachTheProgram) {
  auto p = launch();
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(start(*p, &w));
  send({"key", "--delay", "0", "space"});
  ASSERT_TRUE(p->waitSteady(1500, 30000, lastSend_));
  const std::vector<std::uint32_t> first = p->lastFrame();
  send({"key", "--delay", "0", "Right"});
  ASSERT_TRUE(p->waitSteady(1500, 30000, lastSend_));
  const std::vector<std::uint32_t> second = p->lastFrame();
  EXPECT_NE(second, first) << "Right did not change the page";
  expectScreenIsFrame(*p, w);

  // The pause button (centre at row 243, column 321): while paused
  // the program keeps presenting, as the button blinks.
  send({"mousemove", "--window", std::to_string(w), "321", "243"});
  ASSERT_TRUE(p->waitSteady(1500, 30000, lastSend_));
  send({"click", "1"});
  sleepMs(300);
  const Clock::time_point clicked = Clock::now();
  sleepMs(2500);
  const int blinks = p->frames().changesBetween(clicked, Clock::now());
  std::printf("frames shown in 2.5 s after the click on pause: %d\n", blinks);
  EXPECT_GE(blinks, 2) << "no blinking after the click on the pause button";

  const Clock::time_point asked = Clock::now();
  send({"key", "--delay", "0", "Escape"});
  ASSERT_NO_FATAL_FAILURE(expectCleanExit(*p));
  const double took = msBetween(asked, Clock::now());
  std::printf("Escape: ended after %.0f ms\n", took);
  EXPECT_GE(took, 400.0) << "the exit did not wait for the fade";
}

// Input never waits behind an animation, through DirectDraw and GDI alike:
// after ten presses of Right 60 ms apart, each starting a page change, or
// after Right held for 3 s, Escape ends the program within a second of the
// time it takes at rest.
// (Without a window manager, Wine's DestroyWindow waits about 2 s for one to
// withdraw the window, so the exit at rest, measured first on each
// presenter, is the baseline.)
TEST_P(Depth24, EscapeEndsPromptlyAfterABurstOrAHeldTrackKey) {
  enum Input { kRest, kBurst, kHold };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Input input;
  };
  const Case cases[] = {{"DirectDraw, at rest", {}, kRest}, {"DirectDraw, burst", {}, kBurst},
                        {"DirectDraw, held", {}, kHold},    {"GDI, at rest", {"gdi"}, kRest},
                        {"GDI, burst", {"gdi"}, kBurst},    {"GDI, held", {"gdi"}, kHold}};
  double atRest = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = launch(c.args);
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(start(*p, &w));
    send({"key", "--delay", "0", "space"});
    ASSERT_TRUE(p->waitSteady(1500, 30000, lastSend_));
    if (c.input == kHold) {
      send({"keydown", "Right"});
      sleepMs(3000);
      send({"keyup", "Right"});
    } else if (c.input == kBurst) {
      send({"key", "--delay", "60", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right",
            "Right", "Right"});
    }
    const Clock::time_point asked = Clock::now();
    send({"key", "--delay", "0", "Escape"});
    int status = 0;
    ASSERT_TRUE(p->ended(60000, &status)) << "still running 60 s after Escape";
    const double took = msBetween(asked, Clock::now());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    if (c.input == kRest) {
      atRest = took;
      std::printf("%s: ended %.0f ms after Escape\n", c.name, took);
    } else {
      std::printf("%s: ended %.0f ms after Escape, %.0f ms later than at rest\n", c.name, took,
                  took - atRest);
      EXPECT_LT(took - atRest, 1000.0);
    }
    endWineSession();
  }
}

// With the sound written to a file: silence through the intro, then piece 1
// sample for sample as libopenmpt renders it at the layer's settings.
TEST_P(Depth24, SilentIntroThenPieceOne) {
  auto p = launch({}, true);
  Window w = 0;
  Clock::time_point firstFrame;
  ASSERT_NO_FATAL_FAILURE(start(*p, &w, &firstFrame));
  const auto until = firstFrame + std::chrono::milliseconds(static_cast<int>(kIntroMs) + 5000);
  Sound capture;
  std::size_t onset = 0;
  for (;;) {
    capture = p->captureSamples();
    onset = firstSound(capture, 0, kSilence);
    if (onset < frameCount(capture) || Clock::now() > until) break;
    sleepMs(100);
  }
  ASSERT_LT(onset, frameCount(capture)) << "no sound within 5 s after the intro's end";
  std::printf("sound from capture frame %zu (%.3f s of capture)\n", onset, double(onset) / kRate);
  EXPECT_GE(double(onset) / kRate, 4.0) << "too little silence was written before the music";
  // Let a second and a half of the piece arrive.
  for (int i = 0; i < 100 && frameCount(capture) < onset + 3 * kRate / 2; ++i) {
    sleepMs(100);
    capture = p->captureSamples();
  }
  EXPECT_GT(rms(capture, onset, onset + kRate), 1e-3);
  // The file was written at the pace of a sound card, not as fast as the
  // mixer could go.
  Clock::time_point captureStart;
  ASSERT_TRUE(p->capture().firstChange(&captureStart));
  const double writtenS = double(frameCount(capture)) / kRate;
  const double elapsedS = msBetween(captureStart, Clock::now()) / 1000.0;
  std::printf("%.2f s of sound written in %.2f s\n", writtenS, elapsedS);
  EXPECT_NEAR(writtenS, elapsedS, 1.0);
  const Sound reference = renderOpening(std::string(LUMI_ROOT) + "/music/1 - Copper Morning.mod", 1.0);
  ASSERT_FALSE(reference.empty());
  const auto placed = findOpening(capture, reference, onset > 4096 ? onset - 4096 : 0, onset + 1024);
  EXPECT_TRUE(placed.found) << "piece 1's opening is not in the capture (best residual "
                            << placed.fit.residual << ")";
  std::printf("piece 1 at capture frame %zu, gain %.4f, residual %.2g\n", placed.frame,
              placed.fit.gain, placed.fit.residual);
  if (placed.found) {
    EXPECT_NEAR(placed.fit.gain, 0.80, 0.02);
  }
  send({"key", "--delay", "0", "Escape"});
  ASSERT_NO_FATAL_FAILURE(expectCleanExit(*p));
}

// Wine has no sound device here: device -1 fails, device 0 runs silent in
// real time, and the program goes through its intro to piece 1's page and
// ends cleanly.
TEST_P(Depth24, NoSoundDeviceRunsSilentAndComplete) {
  auto p = launch();
  Window w = 0;
  Clock::time_point firstFrame;
  ASSERT_NO_FATAL_FAILURE(start(*p, &w, &firstFrame));
  const auto introEnd = firstFrame + std::chrono::milliseconds(static_cast<int>(kIntroMs));
  while (Clock::now() < introEnd - std::chrono::milliseconds(1500)) sleepMs(20);
  const std::vector<std::uint32_t> hold = p->lastFrame();
  ASSERT_TRUE(p->waitSteady(1500, 30000, introEnd + std::chrono::milliseconds(500)));
  const std::vector<std::uint32_t> page = p->lastFrame();
  EXPECT_NE(page, hold) << "the intro did not end in piece 1's page";
  expectScreenIsFrame(*p, w);
  send({"key", "--delay", "0", "Escape"});
  ASSERT_NO_FATAL_FAILURE(expectCleanExit(*p));
}

// The Windows program takes the same command line as the Linux one: the
// texts on the output it was started with, a bad option in one line and the
// hint with code 2.
TEST_P(Depth24, CommandLineAsOnLinux) {
  std::string out;
  EXPECT_EQ(runToEnd({findTool("wine"), LUMI_WINDOWS_PROGRAM, "--version"}, server->name(), &out), 0);
  EXPECT_EQ(out, std::string("lumivorten ") + LUMI_VERSION + "\n");
  EXPECT_EQ(runToEnd({findTool("wine"), LUMI_WINDOWS_PROGRAM, "--help"}, server->name(), &out), 0);
  EXPECT_EQ(out.rfind("Usage: lumivorten", 0), 0u) << out;
  EXPECT_NE(out.find("--scale N"), std::string::npos);
  EXPECT_NE(out.find("beside the program"), std::string::npos);
  for (const char* bad : {"--frobnicate", "--scale=9"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(runToEnd({findTool("wine"), LUMI_WINDOWS_PROGRAM, bad}, server->name(), &out), 2);
    EXPECT_EQ(out, "");
  }
}

// --scale 2 shows every frame pixel as a 2 x 2 block, through DirectDraw and
// through GDI.
TEST_P(Depth24, ScaleTwoShowsBlocks) {
  for (const char* mode : {"", "gdi"}) {
    SCOPED_TRACE(*mode ? "GDI" : "DirectDraw");
    std::vector<std::string> args = {"--scale", "2"};
    if (*mode) args.push_back(mode);
    auto p = launch(args);
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(start(*p, &w));
    EXPECT_EQ(probe()["client"], "842x536");
    ASSERT_NO_FATAL_FAILURE(send({"key", "--delay", "0", "space"}));
    ASSERT_TRUE(p->waitSteady(1500, 30000, lastSend_)) << "the program never came to rest";
    const std::vector<std::uint32_t> frame = p->lastFrame();
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameCols * kFrameRows));
    const std::vector<std::uint32_t> screen =
        screenshot(server->display(), w, nullptr, 2 * kFrameCols, 2 * kFrameRows);
    ASSERT_EQ(screen.size(), frame.size() * 4);
    std::vector<std::uint32_t> doubled(screen.size());
    for (int r = 0; r < 2 * kFrameRows; ++r)
      for (int c = 0; c < 2 * kFrameCols; ++c)
        doubled[static_cast<std::size_t>(r) * 2 * kFrameCols + c] =
            frame[static_cast<std::size_t>(r / 2) * kFrameCols + c / 2] & 0x00FFFFFF;
    int differing = 0;
    for (std::size_t i = 0; i < screen.size(); ++i) differing += (screen[i] & 0x00FFFFFF) != doubled[i];
    EXPECT_EQ(differing, 0);
    send({"key", "--delay", "0", "Escape"});
    expectCleanExit(*p);
  }
}

// Started from another folder, the program finds the music beside itself.
TEST_P(Depth24, MusicBesideTheProgramFromAnotherFolder) {
  TempDir unpacked("lumi-unpacked");
  TempDir elsewhere("lumi-elsewhere");
  std::filesystem::copy_file(LUMI_WINDOWS_PROGRAM, unpacked.path() + "/lumivorten.exe");
  std::filesystem::create_directory_symlink(std::string(LUMI_ROOT) + "/music", unpacked.path() + "/music");
  LaunchOptions o;
  o.workDir = elsewhere.path();
  o.args = {unpacked.path() + "/lumivorten.exe"};
  o.audioDriver = "none";
  o.extraEnv = wineEnvironment();
  ProgramRun p(*server, findTool("wine"), o);
  Window w = 0;
  ASSERT_NO_FATAL_FAILURE(start(p, &w));
  // The intro, then piece 1 starts.
  sleepMs(9000);
  const std::string err = p.errorOutput();
  EXPECT_EQ(err.find("no music folder"), std::string::npos) << err;
  EXPECT_EQ(err.find("missing"), std::string::npos) << err;
  send({"key", "--delay", "0", "Escape"});
  expectCleanExit(p);
}

// README.txt in the zip: Windows line endings, and every control.
TEST(WindowsReadme, CrlfAndEveryControl) {
  std::ifstream in(LUMI_WINDOWS_README, std::ios::binary);
  ASSERT_TRUE(in) << LUMI_WINDOWS_README;
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a line without CR at byte " << at;
  for (const char* control :
       {"Space", "Left", "Right", "1 to 7", "+", "-", "m,", "Up", "Down", "Page Up", "Page Down",
        "Home", "End", "l ", "p ", "d or i", "Escape", "knob", "double click", "wheel", "arrows",
        "right click", "track list", "bonus", "close box", "--scale N", "gdi", "--help",
        "--version", "previous/next keys", "play/pause", "volume", "mute", "beside the program"}) {
    EXPECT_NE(text.find(control), std::string::npos) << control;
  }
}

INSTANTIATE_TEST_SUITE_P(Wine, Depth24, ::testing::Values(24),
                         [](const auto& info) { return "depth" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Wine, AnyDepth, ::testing::Values(24, 16),
                         [](const auto& info) { return "depth" + std::to_string(info.param); });

}  // namespace
