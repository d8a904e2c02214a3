// The built program on X servers of its own. Each test starts Xvfb on a free
// display number, runs lumivorten there from the source root (which holds
// music/) with LUMI_FRAME_DUMP set, so that the program writes every frame it
// presents to a file, and looks at the window through Xlib.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "assets/asset_table.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kCols = 421;
constexpr int kRows = 268;

void sleepFor(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Starts a program with extra environment entries; its output goes to
// /dev/null unless keepOutput.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd, bool keepOutput = false, const std::string& errorFile = "") {
  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const std::string& x : env) {
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) envStore.push_back(entry);
  }
  for (const std::string& x : env) envStore.push_back(x);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (!keepOutput) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    }
    if (!errorFile.empty()) {
      int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Waits up to timeoutMs for the child; true with its status when it ended.
bool waitExit(pid_t pid, int timeoutMs, int* status) {
  auto end = Clock::now() + milliseconds(timeoutMs);
  for (;;) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 || Clock::now() > end) return false;
    sleepFor(2);
  }
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  int status;
  if (waitpid(pid, &status, WNOHANG) == pid) return;
  kill(pid, SIGTERM);
  if (!waitExit(pid, 3000, &status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

std::string findTool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// An Xvfb server on the first free display number from 70 on.
class XServer {
 public:
  explicit XServer(int depth) {
    std::string xvfb = findTool("Xvfb");
    if (xvfb.empty()) {
      error_ = "Xvfb is not installed";
      return;
    }
    for (int n = 70; n < 400 && display_ == nullptr; ++n) {
      if (exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
          exists("/tmp/.X" + std::to_string(n) + "-lock")) {
        continue;
      }
      name_ = ":" + std::to_string(n);
      pid_ = spawn({xvfb, name_, "-screen", "0", "1024x768x" + std::to_string(depth), "-nolisten",
                    "tcp", "-noreset"},
                   {}, "");
      auto end = Clock::now() + milliseconds(10000);
      while (Clock::now() < end) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;  // lost the race for that number; try the next
          break;
        }
        display_ = XOpenDisplay(name_.c_str());
        if (display_ != nullptr) break;
        sleepFor(20);
      }
      if (display_ == nullptr && pid_ > 0) {
        stop(pid_);
        pid_ = -1;
      }
    }
    if (display_ == nullptr) error_ = "no Xvfb server could be started";
  }
  ~XServer() {
    if (display_ != nullptr) XCloseDisplay(display_);
    stop(pid_);
  }
  Display* display() const { return display_; }
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  Display* display_ = nullptr;
  std::string name_;
  std::string error_;
};

// lumivorten running on one server.
class Program {
 public:
  Program(const XServer& x, std::vector<std::string> args) : Program(x, x.name(), args) {}
  // On a display given by name (which may not exist).
  Program(const XServer& x, const std::string& display, std::vector<std::string> args) : x_(x) {
    char dir[] = "/tmp/lumi-window-XXXXXX";
    if (mkdtemp(dir) != nullptr) tempDir_ = dir;
    dumpPath_ = tempDir_ + "/frame";
    errorPath_ = tempDir_ + "/stderr";
    args.insert(args.begin(), LUMI_PROGRAM);
    pid_ = spawn(args,
                 {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "LUMI_FRAME_DUMP=" + dumpPath_},
                 LUMI_ROOT, true, errorPath_);
  }
  ~Program() {
    stop(pid_);
    std::remove(dumpPath_.c_str());
    std::remove((dumpPath_ + ".part").c_str());
    std::remove(errorPath_.c_str());
    if (!tempDir_.empty()) rmdir(tempDir_.c_str());
  }
  // What the program wrote on stderr.
  std::string errorOutput() const {
    std::ifstream in(errorPath_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  pid_t pid() const { return pid_; }
  // Whether the program ended; its exit status in *status.
  bool ended(int timeoutMs, int* status) {
    if (waitExit(pid_, timeoutMs, status)) {
      pid_ = -1;
      return true;
    }
    return false;
  }

  // The program's top-level window: the child of the root whose name starts
  // with "Lumivorten".
  Window findWindow(int timeoutMs = 15000) {
    auto end = Clock::now() + milliseconds(timeoutMs);
    Display* d = x_.display();
    while (Clock::now() < end) {
      Window root = DefaultRootWindow(d), parent, *children = nullptr;
      unsigned count = 0;
      Window found = 0;
      if (XQueryTree(d, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
          XWindowAttributes wa;
          if (!XGetWindowAttributes(d, children[i], &wa) || wa.map_state != IsViewable) continue;
          if (title(children[i]).rfind("Lumivorten", 0) == 0) found = children[i];
        }
        if (children) XFree(children);
      }
      if (found != 0) return found;
      sleepFor(20);
    }
    return 0;
  }
  std::string title(Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(x_.display(), w, &name) && name != nullptr) {
      out = name;
      XFree(name);
    }
    return out;
  }

  // The last frame the program presented; empty when there is none.
  std::vector<std::uint32_t> lastFrame() {
    std::vector<std::uint32_t> f(kCols * kRows);
    std::ifstream in(dumpPath_, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(f.data()), f.size() * 4)) f.clear();
    return f;
  }
  // Waits until the program has presented nothing new for quietMs; false
  // when that does not happen within timeoutMs.
  bool waitSteady(int quietMs = 1500, int timeoutMs = 30000) {
    auto end = Clock::now() + milliseconds(timeoutMs);
    struct timespec last {};
    auto since = Clock::now();
    while (Clock::now() < end) {
      struct stat st;
      if (::stat(dumpPath_.c_str(), &st) == 0) {
        if (st.st_mtim.tv_sec != last.tv_sec || st.st_mtim.tv_nsec != last.tv_nsec) {
          last = st.st_mtim;
          since = Clock::now();
        } else if (Clock::now() - since >= milliseconds(quietMs)) {
          return true;
        }
      }
      sleepFor(50);
    }
    return false;
  }
  // utime + stime in clock ticks: of the whole process, or of its first
  // thread (the window thread) when windowThreadOnly.
  long cpuTicks(bool windowThreadOnly = false) {
    std::string path = "/proc/" + std::to_string(pid_) +
                       (windowThreadOnly ? "/task/" + std::to_string(pid_) : std::string()) + "/stat";
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    // Fields from the state (3rd) on; utime is the 14th, stime the 15th.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::stol(f);
      if (i == 15) stime = std::stol(f);
    }
    return utime + stime;
  }

 private:
  const XServer& x_;
  pid_t pid_ = -1;
  std::string tempDir_;
  std::string dumpPath_;
  std::string errorPath_;
};

// Runs xdotool on the server with the given arguments.
void xdotool(const XServer& x, std::vector<std::string> args) {
  std::string tool = findTool("xdotool");
  ASSERT_FALSE(tool.empty()) << "xdotool is not installed";
  args.insert(args.begin(), tool);
  pid_t pid = spawn(args, {"DISPLAY=" + x.name()}, "");
  int status = 0;
  ASSERT_TRUE(waitExit(pid, 10000, &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

int maskBits(unsigned long mask) { return __builtin_popcountl(mask); }
int maskShift(unsigned long mask) { return mask ? __builtin_ctzl(mask) : 0; }

// Compares the window's client area with the frame: each channel must hold
// the top bits of the frame's channel, as many as the visual has (all 8 at
// depth 24, the 5-6-5 reduction at depth 16). Returns the number of pixels
// that differ, with the first one described in *first.
int differingPixels(Display* d, Window w, const std::vector<std::uint32_t>& frame,
                    std::string* first) {
  XImage* image = XGetImage(d, w, 0, 0, kCols, kRows, AllPlanes, ZPixmap);
  if (image == nullptr) {
    *first = "XGetImage failed";
    return kCols * kRows;
  }
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  int bad = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      unsigned long pixel = XGetPixel(image, c, r);
      std::uint32_t source = frame[r * kCols + c];
      bool same = true;
      for (int ch = 0; ch < 3; ++ch) {
        int bits = maskBits(masks[ch]);
        unsigned shown = (pixel & masks[ch]) >> maskShift(masks[ch]);
        unsigned want = ((source >> (16 - 8 * ch)) & 0xFF) >> (8 - bits);
        same = same && shown == want;
      }
      if (!same && bad++ == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "row %d col %d: frame 0x%08X, screen 0x%lX", r, c,
                      source, pixel);
        *first = text;
      }
    }
  }
  XDestroyImage(image);
  return bad;
}

// The window's _NET_WM_ICON: width, height, then one 0xAARRGGBB per pixel.
std::vector<std::uint32_t> windowIcon(Display* d, Window w) {
  Atom type;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::uint32_t> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 16, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const long* values = reinterpret_cast<const long*>(data);  // Xlib gives longs
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(values[i]));
  }
  if (data != nullptr) XFree(data);
  return out;
}

std::vector<std::uint32_t> expectedIcon() {
  const lumi::AssetRecord& icon = lumi::iconAsset;
  std::vector<std::uint32_t> out = {static_cast<std::uint32_t>(icon.dim1),
                                    static_cast<std::uint32_t>(icon.dim0)};
  for (int i = 0; i < icon.dim0 * icon.dim1; ++i) {
    const std::uint8_t* p = icon.data + 4 * i;
    out.push_back(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                  std::uint32_t{p[2]} << 8 | p[3]);
  }
  return out;
}

// Fixture: a server of the given depth and the helpers the tests share.
class OnServer : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    server = std::make_unique<XServer>(GetParam());
    ASSERT_NE(server->display(), nullptr) << server->error();
  }
  void TearDown() override { server.reset(); }

  // Starts the program, waits for its window and for a steady screen.
  void startSteady(Program& p, Window* w) {
    *w = p.findWindow();
    ASSERT_NE(*w, 0u) << "no window appeared";
    // Space starts playback at once instead of waiting for the intro.
    xdotool(*server, {"key", "--delay", "0", "space"});
    ASSERT_TRUE(p.waitSteady()) << "the program never came to rest";
  }
  void expectScreenIsFrame(Program& p, Window w) {
    std::vector<std::uint32_t> frame = p.lastFrame();
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kCols * kRows));
    std::string first;
    EXPECT_EQ(differingPixels(server->display(), w, frame, &first), 0) << first;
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
    Program p(*server, c.args);
    Window w = p.findWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(p.title(w), c.title);
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &wa));
    EXPECT_EQ(wa.width, kCols);
    EXPECT_EQ(wa.height, kRows);
    // Centred on the 1024 x 768 screen (no window manager adds a frame).
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, (1024 - kCols) / 2);
    EXPECT_EQ(y, (768 - kRows) / 2);
    // Fixed size: the minimum and maximum size hints are the client area.
    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, kCols);
    EXPECT_EQ(hints.max_width, kCols);
    EXPECT_EQ(hints.min_height, kRows);
    EXPECT_EQ(hints.max_height, kRows);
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
    Program p(*server, *mode ? std::vector<std::string>{mode} : std::vector<std::string>{});
    Window w = 0;
    startSteady(p, &w);
    expectScreenIsFrame(p, w);
  }
}

TEST_P(Depth24, KeysAndClicksReachTheProgram) {
  Program p(*server, {});
  Window w = 0;
  startSteady(p, &w);
  std::vector<std::uint32_t> english = p.lastFrame();
  // "l" switches the description to the other language.
  xdotool(*server, {"key", "--delay", "0", "l"});
  ASSERT_TRUE(p.waitSteady());
  std::vector<std::uint32_t> other = p.lastFrame();
  EXPECT_NE(other, english);
  expectScreenIsFrame(p, w);
  // On the volume knob (centre row 86, column 364) a single click changes
  // nothing on screen, a double click mutes: the knob's dot changes.
  xdotool(*server, {"mousemove", "--window", std::to_string(w), "364", "86"});
  xdotool(*server, {"click", "1"});
  ASSERT_TRUE(p.waitSteady());
  EXPECT_EQ(p.lastFrame(), other);
  xdotool(*server, {"click", "--repeat", "2", "--delay", "60", "1"});
  ASSERT_TRUE(p.waitSteady());
  std::vector<std::uint32_t> muted = p.lastFrame();
  ASSERT_EQ(muted.size(), other.size());
  int changed = 0, outsideKnob = 0;
  for (int i = 0; i < kCols * kRows; ++i) {
    if ((muted[i] & 0xFFFFFF) == (other[i] & 0xFFFFFF)) continue;
    ++changed;
    int r = i / kCols, c = i % kCols;
    if (r < 50 || r > 125 || c < 325 || c > 405) ++outsideKnob;
  }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(outsideKnob, 0);
  expectScreenIsFrame(p, w);
  other = muted;
  // A right click inside the window opens the track list.
  xdotool(*server, {"mousemove", "--window", std::to_string(w), "200", "100"});
  xdotool(*server, {"click", "3"});
  ASSERT_TRUE(p.waitSteady());
  std::vector<std::uint32_t> list = p.lastFrame();
  EXPECT_NE(list, other);
  expectScreenIsFrame(p, w);
}

TEST_P(Depth24, DragThatLeavesTheWindowEndsThere) {
  Program p(*server, {});
  Window w = 0;
  startSteady(p, &w);
  const std::string id = std::to_string(w);
  std::vector<std::uint32_t> start = p.lastFrame();
  // Drag the volume knob down: the volume and its dot follow.
  xdotool(*server, {"mousemove", "--window", id, "364", "86", "mousedown", "1"});
  xdotool(*server, {"mousemove", "--window", id, "364", "100"});
  ASSERT_TRUE(p.waitSteady());
  EXPECT_NE(p.lastFrame(), start);
  // Out of the window with the button still held: the pointer is not
  // captured, so the program is told the pointer left and the drag ends.
  xdotool(*server, {"mousemove", "--window", id, "364", "320"});
  ASSERT_TRUE(p.waitSteady());
  std::vector<std::uint32_t> left = p.lastFrame();
  // Back inside, still holding the button, and up (the way that raises the
  // volume again; it went to 0 on the way out): nothing follows.
  xdotool(*server, {"mousemove", "--window", id, "364", "250"});
  xdotool(*server, {"mousemove", "--window", id, "364", "150"});
  ASSERT_TRUE(p.waitSteady());
  EXPECT_EQ(p.lastFrame(), left);
  xdotool(*server, {"mouseup", "1"});
  expectScreenIsFrame(p, w);
}

TEST_P(Depth24, EscapeEndsTheProcessWithCodeZeroWithinASecond) {
  Program p(*server, {});
  Window w = p.findWindow();
  ASSERT_NE(w, 0u);
  sleepFor(1000);  // during the intro, a running transition
  auto start = Clock::now();
  xdotool(*server, {"key", "--delay", "0", "Escape"});
  int status = 0;
  ASSERT_TRUE(p.ended(3000, &status));
  auto took = Clock::now() - start;
  std::printf("ended after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<milliseconds>(took).count()));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(took, milliseconds(1000));
}

TEST_P(Depth24, CloseBoxEndsTheProcessWithCodeZeroWithinASecond) {
  Program p(*server, {});
  Window w = 0;
  startSteady(p, &w);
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
  int status = 0;
  ASSERT_TRUE(p.ended(3000, &status));
  auto took = Clock::now() - start;
  std::printf("ended after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<milliseconds>(took).count()));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(took, milliseconds(1000));
}

TEST_P(Depth24, SleepsWhileNothingMoves) {
  // The description at rest while the piece plays: no animation, no timer.
  Program p(*server, {});
  Window w = 0;
  startSteady(p, &w);
  const long hz = sysconf(_SC_CLK_TCK);
  long before = p.cpuTicks(), windowBefore = p.cpuTicks(true);
  ASSERT_GE(before, 0);
  sleepFor(5000);
  long used = p.cpuTicks() - before, windowUsed = p.cpuTicks(true) - windowBefore;
  std::printf("over 5 s: process %ld ticks, window thread %ld ticks, at %ld per second\n", used,
              windowUsed, hz);
  // At most 1 % of one core over the 5 s. The window thread sleeps; the rest
  // is the audio layer mixing the playing piece.
  EXPECT_LE(windowUsed * 100, hz * 5);
#ifndef LUMI_SANITIZE
  EXPECT_LE(used * 100, hz * 5);
#else
  std::printf("sanitizer build: the instrumented mixer is not held to the 1 %% figure\n");
#endif
}

// A display at 8 bits per pixel has no format either presenter can use.
using Depth8 = OnServer;
TEST_P(Depth8, NoUsableDisplayFormatEndsWithOneLineAndCode1) {
  Program p(*server, {});
  int status = 0;
  ASSERT_TRUE(p.ended(20000, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string err = p.errorOutput();
  std::printf("stderr: %s", err.c_str());
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_P(Depth24, NoDisplayAtAllEndsWithOneLineAndCode1) {
  // A display number nobody serves.
  Program p(*server, ":" + std::to_string(getpid() % 1000 + 5000), {});
  int status = 0;
  ASSERT_TRUE(p.ended(20000, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string err = p.errorOutput();
  std::printf("stderr: %s", err.c_str());
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

INSTANTIATE_TEST_SUITE_P(Xvfb, Depth8, ::testing::Values(8),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Xvfb, Depth24, ::testing::Values(24),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Xvfb, AnyDepth, ::testing::Values(24, 16),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

}  // namespace
