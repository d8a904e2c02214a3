#pragma once
// The built program on an X server of its own, for tests that drive it from
// outside: an Xvfb server on a free display number, the program started
// there with its frame dump (LUMI_FRAME_DUMP) and SDL audio driver chosen,
// xdotool for input, screenshots through Xlib, the process's CPU time, and a
// watch on SDL's disk audio file that records when each piece of sound was
// written.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

namespace lumi::xtest {

using Clock = std::chrono::steady_clock;

inline constexpr int kFrameCols = 421;
inline constexpr int kFrameRows = 268;

void sleepMs(int ms);
// Milliseconds from `from` to `to` (negative when `to` is earlier).
double msBetween(Clock::time_point from, Clock::time_point to);
bool fileExists(const std::string& path);
// A file's whole content; "" when it cannot be read.
std::string readAll(const std::string& path);
// The text as one single-quoted word of a POSIX shell command line.
std::string shellQuoted(const std::string& s);
// The full path of an installed tool, or "" when it is missing.
std::string findTool(const char* name);

// Starts a program with extra environment entries (replacing any of the same
// name); its stdout goes to /dev/null and its stderr to errorFile (or
// /dev/null when that is empty).
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd, const std::string& errorFile = "");
// Waits up to timeoutMs for the child; true with its status when it ended.
bool waitExit(pid_t pid, int timeoutMs, int* status);
// SIGTERM, then SIGKILL after 3 s; reaps the child.
void stopProcess(pid_t pid);

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const char* prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An Xvfb server, 1024 x 768 (or the size given) at the given depth, on the
// first free display number from 70 on.
class XServer {
 public:
  explicit XServer(int depth, int width = 1024, int height = 768);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  Display* display() const { return display_; }
  const std::string& name() const { return name_; }
  // Ends the server at once (SIGKILL), as a crash would, after closing this
  // process's own connection to it.
  void kill();
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  Display* display_ = nullptr;
  std::string name_;
  std::string error_;
};

// Runs xdotool on the server; true when it ran and succeeded.
bool xdotool(const XServer& x, std::vector<std::string> args);

// Records, from a thread of its own, the moments at which a file changed
// (its size or modification time). SDL's disk audio driver writes one device
// buffer per write, right after the mixer rendered it, so the moment a sample
// frame reached the file is the moment it would have been heard; the frame
// dump is replaced once per presented frame.
class FileWatch {
 public:
  explicit FileWatch(std::string path, int pollMs);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  // When the file first held at least `bytes` bytes; false when not yet.
  bool timeOfSize(std::uint64_t bytes, Clock::time_point* at) const;
  // The file's size as last seen (0 before it exists).
  std::uint64_t size() const;
  // The size the file had at the moment `at` (the last size seen no later).
  std::uint64_t sizeAt(Clock::time_point at) const;
  // The first and the last change seen; false when none was.
  bool firstChange(Clock::time_point* at) const;
  bool lastChange(Clock::time_point* at) const;
  // How many changes were seen between two moments.
  int changesBetween(Clock::time_point from, Clock::time_point to) const;

 private:
  struct Change {
    Clock::time_point at;
    std::uint64_t size;
  };
  void run();
  std::string path_;
  int pollMs_;
  mutable std::mutex mutex_;
  std::vector<Change> changes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// How the program is started.
struct LaunchOptions {
  std::string workDir;                  // must hold music/
  std::vector<std::string> args;        // after the program's path
  std::string audioDriver = "disk";     // SDL_AUDIODRIVER
  std::vector<std::string> extraEnv;    // further NAME=value entries
  std::string display;                  // DISPLAY; empty: the server's
};

// lumivorten running on one server, with its frame dump, stderr and (for the
// disk driver) its sound in a temporary directory of its own.
class ProgramRun {
 public:
  ProgramRun(const XServer& x, const std::string& program, const LaunchOptions& options);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return pid_; }
  // The moment just before the process was started.
  Clock::time_point started() const { return started_; }
  // Whether the program ended within timeoutMs; its exit status in *status.
  bool ended(int timeoutMs, int* status);
  std::string errorOutput() const;

  // The program's top-level window (a viewable child of the root whose name
  // starts with "Lumivorten"); 0 when none appears within timeoutMs.
  Window findWindow(int timeoutMs = 20000);

  // The last frame the program presented, 0xAARRGGBB per pixel, rows first;
  // empty when there is none yet.
  std::vector<std::uint32_t> lastFrame() const;
  // The watch on the frame dump: one change per presented frame (as far as
  // its polling resolves them), from the start of the run.
  const FileWatch& frames() const { return *dumpWatch_; }
  // Waits until no new frame has been presented for quietMs, counted from
  // the last frame and from `since` (the moment input was sent, whose frames
  // may still be on their way); false when that does not happen within
  // timeoutMs.
  bool waitSteady(int quietMs = 1500, int timeoutMs = 30000,
                  Clock::time_point since = Clock::time_point::min());

  // CPU time the whole process has used so far, in nanoseconds (the sum of
  // its threads' run time from /proc/<pid>/task/*/schedstat); -1 when it
  // cannot be read.
  long long cpuNs() const;
  // The same per thread: (thread id and name, nanoseconds).
  std::vector<std::pair<std::string, long long>> cpuNsByThread() const;
  // The same for the process's first thread alone (the one that runs the
  // window); -1 when it cannot be read.
  long long mainThreadCpuNs() const;

  // The disk audio file and the watch on its growth (disk driver only).
  const std::string& capturePath() const { return capturePath_; }
  const FileWatch& capture() const { return *captureWatch_; }
  // The captured sound so far: interleaved stereo float samples.
  std::vector<float> captureSamples() const;

 private:
  const XServer& x_;
  pid_t pid_ = -1;
  Clock::time_point started_;
  TempDir dir_;
  std::string dumpPath_;
  std::string errorPath_;
  std::string capturePath_;
  std::unique_ptr<FileWatch> dumpWatch_;
  std::unique_ptr<FileWatch> captureWatch_;
};

// A window's name (WM_NAME); "" when it has none.
std::string windowTitle(Display* d, Window w);
// Waits until the window holds the input focus (the program takes it when
// its window opens; with no window manager, keys sent before that go to the
// root window). False when it did not within the time.
bool waitForInputFocus(Display* d, Window w, int timeoutMs = 10000);

// How many bits of red, green and blue a visual keeps.
struct ChannelBits {
  int red = 8;
  int green = 8;
  int blue = 8;
};

// The window's client area as 0x00RRGGBB per pixel, from any true-colour
// visual of up to 8 bits a channel: each channel's value as the visual holds
// it, at the top of its byte (at depth 16 the 5-6-5 values, their low bits
// 0). How many bits each channel has goes to *bits when given. Empty when it
// cannot be read.
// The top-left cols x rows of the client area (the frame's size unless
// given).
std::vector<std::uint32_t> screenshot(Display* d, Window w, ChannelBits* bits = nullptr,
                                      int cols = kFrameCols, int rows = kFrameRows);
// A frame as a visual with those channel bits shows it: each channel cut to
// its top bits, alpha dropped. All 8 bits keep the colour as it is.
std::vector<std::uint32_t> asShown(const std::vector<std::uint32_t>& frame,
                                   const ChannelBits& bits);
// Pixels whose colour (alpha ignored) differs between a screenshot and a
// frame; the first difference is described in *first.
int differingPixels(const std::vector<std::uint32_t>& screen,
                    const std::vector<std::uint32_t>& frame, std::string* first);

// The window's _NET_WM_ICON: width, height, then one 0xAARRGGBB per pixel;
// empty when the window has none.
std::vector<std::uint32_t> windowIcon(Display* d, Window w);

}  // namespace lumi::xtest
