/*
 * Starts a private X server and a program on it, then observes that program from outside through
 * its files, its /proc entries and Xlib. An XServer must outlive the ProgramRun built on it, which
 * keeps a reference and uses its display connection. ProgramRun starts two FileWatch threads
 * before the process, and these log timed size changes that the waiting and counting methods later
 * read under a lock. Child processes all come from spawn and are reaped through waitExit or
 * stopProcess. The pixel functions bring screenshots and dumped frames to one layout so that they
 * can be compared.
 */
#include "tests/support/x_session.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

extern char** environ;

namespace lumi::xtest {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string findTool(const char* name) {
  // Looks in fixed directories and not in PATH; the first executable match wins.
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// Prepares the argument and environment arrays before fork, because FileWatch threads may be
// running and the child of a threaded process should make only async-signal-safe calls before
// exec. Returns -1 when fork fails, which stopProcess accepts. args[0] must be a path, since
// execve does not search PATH.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd, const std::string& errorFile) {
  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const std::string& x : env) {
      // The compared part includes the '=', so "DISPLAY=:70" gives 8 and does not match a longer
      // name that begins with DISPLAY. Entries in env must contain '=': without one this is 0 and
      // would match every inherited entry.
      const std::size_t nameEnd = x.find('=') + 1;
      if (entry.compare(0, nameEnd, x, 0, nameEnd) == 0) replaced = true;
    }
    if (!replaced) envStore.push_back(entry);
  }
  for (const std::string& x : env) envStore.push_back(x);
  std::vector<char*> argv, envp;
  // argv and envp hold pointers into args and envStore, so neither may change from here until the
  // fork.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Status 126 means the directory could not be entered, 127 that exec failed. _exit leaves the
    // parent's exit handlers and copied stdio buffers alone.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (errorFile.empty()) {
      dup2(null, 2);
    } else {
      // Opened after chdir, so a relative errorFile would land in cwd.
      int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

bool waitExit(pid_t pid, int timeoutMs, int* status) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Polls at least once, even with a timeout of 0. A true result means the child is reaped and
    // its pid may be reused, so the caller must forget it. A negative result, such as for a child
    // already reaped, ends the wait at once.
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 || Clock::now() > end) return false;
    sleepMs(2);
  }
}

void stopProcess(pid_t pid) {
  // Zero and negative values address process groups or many processes in kill and waitpid, so they
  // must stop here.
  if (pid <= 0) return;
  int status;
  if (waitpid(pid, &status, WNOHANG) == pid) return;
  kill(pid, SIGTERM);
  if (!waitExit(pid, 3000, &status)) {
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait can block without a timeout.
    waitpid(pid, &status, 0);
  }
}

// --- TempDir -------------------------------------------------------------------

TempDir::TempDir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  // mkdtemp fills in the X characters within pattern itself. On failure path_ stays empty, and the
  // destructor then removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // The overload taking an error code reports failure without throwing, which a destructor needs.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// --- XServer -------------------------------------------------------------------

XServer::XServer(int depth, int width, int height) {
  std::string xvfb = findTool("Xvfb");
  if (xvfb.empty()) {
    error_ = "Xvfb is not installed";
    return;
  }
  for (int n = 70; n < 400 && display_ == nullptr; ++n) {
    // A socket or a lock file is enough to skip a number, even when a dead server left it behind.
    if (fileExists("/tmp/.X11-unix/X" + std::to_string(n)) ||
        fileExists("/tmp/.X" + std::to_string(n) + "-lock")) {
      continue;
    }
    // Formatted rather than concatenated: GCC 12 warns falsely (restrict) on
    // a short literal joined to a string in a Release build.
    char name[16];
    std::snprintf(name, sizeof name, ":%d", n);
    name_ = name;
    pid_ = spawn({xvfb, name_, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth), "-nolisten",
                  "tcp", "-noreset"},
                 {}, "");
    auto end = Clock::now() + std::chrono::milliseconds(10000);
    // A failed XOpenDisplay usually means that the server is not listening yet, so it is retried
    // for up to 10 s while waitpid checks that the server still lives.
    while (Clock::now() < end) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;  // another server took that number first; try the next
        break;
      }
      display_ = XOpenDisplay(name_.c_str());
      if (display_ != nullptr) break;
      sleepMs(20);
    }
    // The server lives but never accepted a connection; it is stopped before the next number is
    // tried, so that it is not left running.
    if (display_ == nullptr && pid_ > 0) {
      stopProcess(pid_);
      pid_ = -1;
    }
  }
  if (display_ == nullptr) error_ = "no Xvfb server could be started";
}

void XServer::kill() {
  // Closed before the server dies, because Xlib's default handler for a broken connection exits
  // the calling process. Resetting display_ and pid_ leaves the destructor nothing to do.
  if (display_ != nullptr) XCloseDisplay(display_);
  display_ = nullptr;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

XServer::~XServer() {
  if (display_ != nullptr) XCloseDisplay(display_);
  stopProcess(pid_);
}

bool xdotool(const XServer& x, std::vector<std::string> args) {
  std::string tool = findTool("xdotool");
  if (tool.empty()) return false;
  args.insert(args.begin(), tool);
  pid_t pid = spawn(args, {"DISPLAY=" + x.name()}, "");
  int status = 0;
  if (!waitExit(pid, 10000, &status)) {
    stopProcess(pid);
    return false;
  }
  // An xdotool ended by a signal counts as failed, as does a nonzero exit status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// --- FileWatch -----------------------------------------------------------------

FileWatch::FileWatch(std::string path, int pollMs)
    : path_(std::move(path)), pollMs_(pollMs), thread_([this] { run(); }) {}

FileWatch::~FileWatch() {
  // The thread checks the flag between sleeps, so the join takes about one poll interval. thread_
  // is declared last in the class, so the mutex, list and flag exist before run starts.
  stop_ = true;
  thread_.join();
}

// Polls the file and appends to changes_ in time order, which the query methods rely on. The first
// sight of the file counts as a change even at size 0; several writes between two polls show up as
// one. While the file is missing nothing is recorded.
void FileWatch::run() {
  std::uint64_t lastSize = 0;
  struct timespec lastTime {};
  bool seen = false;
  while (!stop_) {
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0) {
      const auto size = static_cast<std::uint64_t>(st.st_size);
      if (!seen || size != lastSize || st.st_mtim.tv_sec != lastTime.tv_sec ||
          st.st_mtim.tv_nsec != lastTime.tv_nsec) {
        // Taken before the lock, so that waiting for a reader does not shift the recorded time.
        const Clock::time_point now = Clock::now();
        seen = true;
        lastSize = size;
        lastTime = st.st_mtim;
        std::lock_guard lock(mutex_);
        changes_.push_back({now, size});
      }
    }
    sleepMs(pollMs_);
  }
}

bool FileWatch::timeOfSize(std::uint64_t bytes, Clock::time_point* at) const {
  std::lock_guard lock(mutex_);
  // With recorded sizes 0, 4096 and 8192, asking for 5000 bytes gives the time at which 8192 was
  // seen.
  for (const Change& c : changes_) {
    if (c.size >= bytes) {
      *at = c.at;
      return true;
    }
  }
  return false;
}

std::uint64_t FileWatch::size() const {
  std::lock_guard lock(mutex_);
  return changes_.empty() ? 0 : changes_.back().size;
}

std::uint64_t FileWatch::sizeAt(Clock::time_point at) const {
  std::lock_guard lock(mutex_);
  std::uint64_t size = 0;
  for (const Change& c : changes_) {
    // The list is in time order, so nothing after this entry can be earlier. A moment before the
    // first change gives 0.
    if (c.at > at) break;
    size = c.size;
  }
  return size;
}

bool FileWatch::firstChange(Clock::time_point* at) const {
  std::lock_guard lock(mutex_);
  if (changes_.empty()) return false;
  *at = changes_.front().at;
  return true;
}

bool FileWatch::lastChange(Clock::time_point* at) const {
  std::lock_guard lock(mutex_);
  if (changes_.empty()) return false;
  *at = changes_.back().at;
  return true;
}

int FileWatch::changesBetween(Clock::time_point from, Clock::time_point to) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // Both ends are included, so a change exactly on the border of two adjoining intervals counts in
  // both.
  for (const Change& c : changes_) n += (c.at >= from && c.at <= to) ? 1 : 0;
  return n;
}

// --- ProgramRun ----------------------------------------------------------------

ProgramRun::ProgramRun(const XServer& x, const std::string& program, const LaunchOptions& options)
    : x_(x), dir_("lumi-run") {
  dumpPath_ = dir_.path() + "/frame";
  errorPath_ = dir_.path() + "/stderr";
  const std::string& display = options.display.empty() ? x.name() : options.display;
  std::vector<std::string> env = {"DISPLAY=" + display, "SDL_AUDIODRIVER=" + options.audioDriver,
                                  "LUMI_FRAME_DUMP=" + dumpPath_};
  // With other drivers capturePath_ stays empty, which makes captureSamples return nothing.
  if (options.audioDriver == "disk") {
    capturePath_ = dir_.path() + "/sound.f32";
    env.push_back("SDL_DISKAUDIOFILE=" + capturePath_);
    // The Windows program's output writes the same samples to this file.
    env.push_back("LUMI_AUDIO_FILE=" + capturePath_);
  }
  for (const std::string& e : options.extraEnv) env.push_back(e);
  std::vector<std::string> args = options.args;
  args.insert(args.begin(), program);
  // The watches start before the process so that its first writes are seen. Without a capture file
  // the second one polls a placeholder name, so capture() still has an object to return.
  dumpWatch_ = std::make_unique<FileWatch>(dumpPath_, 5);
  captureWatch_ = std::make_unique<FileWatch>(capturePath_.empty() ? dir_.path() + "/none" : capturePath_, 2);
  started_ = Clock::now();
  pid_ = spawn(args, env, options.workDir, errorPath_);
}

ProgramRun::~ProgramRun() {
  // The process goes first, then the watches; dir_ is removed after this body, when the program
  // can no longer write into it.
  stopProcess(pid_);
  dumpWatch_.reset();
  captureWatch_.reset();
}

bool ProgramRun::ended(int timeoutMs, int* status) {
  if (pid_ <= 0) return false;
  if (waitExit(pid_, timeoutMs, status)) {
    // The child has been reaped, so its pid is dropped to keep the destructor from signalling a
    // reused number. Later calls return false and the CPU time methods report nothing.
    pid_ = -1;
    return true;
  }
  return false;
}

std::string ProgramRun::errorOutput() const {
  std::ifstream in(errorPath_);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Window ProgramRun::findWindow(int timeoutMs) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Display* d = x_.display();
  while (Clock::now() < end) {
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &count)) {
      // Looks at direct children of the root alone, so a window that a window manager has put
      // inside a frame of its own would not be found.
      for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes wa;
        if (!XGetWindowAttributes(d, children[i], &wa) || wa.map_state != IsViewable) continue;
        if (windowTitle(d, children[i]).rfind("Lumivorten", 0) == 0) found = children[i];
      }
      if (children) XFree(children);
    }
    if (found != 0) return found;
    sleepMs(20);
  }
  return 0;
}

std::vector<std::uint32_t> ProgramRun::lastFrame() const {
  std::vector<std::uint32_t> f(static_cast<std::size_t>(kFrameCols) * kFrameRows);
  std::ifstream in(dumpPath_, std::ios::binary);
  // Needs 421 x 268 x 4 = 451312 bytes; a shorter or missing file fails the read and yields an
  // empty result.
  if (!in.read(reinterpret_cast<char*>(f.data()), static_cast<std::streamsize>(f.size() * 4))) {
    f.clear();
  }
  return f;
}

bool ProgramRun::waitSteady(int quietMs, int timeoutMs, Clock::time_point since) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < end) {
    Clock::time_point last;
    // The quiet time counts from the later of the last frame and since: with a frame at 100 ms,
    // since at 900 ms and quietMs 1500, this holds from 2400 ms. Before the first frame it cannot
    // hold.
    if (dumpWatch_->lastChange(&last) &&
        Clock::now() - std::max(last, since) >= std::chrono::milliseconds(quietMs)) {
      return true;
    }
    sleepMs(20);
  }
  return false;
}

namespace {

// The run time of one thread, /proc/<pid>/task/<tid>, in nanoseconds; -1
// when it cannot be read.
long long taskCpuNs(const std::string& task) {
  std::ifstream in(task + "/schedstat");
  long long ns = 0;
  // The first number in schedstat is the time spent running on a CPU.
  return (in >> ns) ? ns : -1;
}

}  // namespace

std::vector<std::pair<std::string, long long>> ProgramRun::cpuNsByThread() const {
  std::vector<std::pair<std::string, long long>> out;
  if (pid_ <= 0) return out;
  const std::string taskDir = "/proc/" + std::to_string(pid_) + "/task";
  DIR* dir = opendir(taskDir.c_str());
  if (dir == nullptr) return out;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = taskDir + "/" + e->d_name;
    const long long ns = taskCpuNs(task);
    // A thread can end between the directory listing and this read; it is then left out.
    if (ns < 0) continue;
    std::ifstream commFile(task + "/comm");
    std::string comm;
    std::getline(commFile, comm);
    out.emplace_back(std::string(e->d_name) + " " + comm, ns);
  }
  closedir(dir);
  return out;
}

// Sums the threads alive now, so the total can fall between two calls when a thread ends.
long long ProgramRun::cpuNs() const {
  const auto threads = cpuNsByThread();
  if (threads.empty()) return -1;
  long long total = 0;
  for (const auto& t : threads) total += t.second;
  return total;
}

long long ProgramRun::mainThreadCpuNs() const {
  if (pid_ <= 0) return -1;
  const std::string pid = std::to_string(pid_);
  // On Linux the first thread's id equals the process id.
  return taskCpuNs("/proc/" + pid + "/task/" + pid);
}

std::vector<float> ProgramRun::captureSamples() const {
  std::vector<float> out;
  if (capturePath_.empty()) return out;
  std::ifstream in(capturePath_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program may still be writing: 20 bytes give 2 frames, and the last 4 bytes are left out.
  const std::size_t frames = bytes.size() / (2 * sizeof(float));  // whole frames only
  out.resize(frames * 2);
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// --- screenshots ---------------------------------------------------------------

bool waitForInputFocus(Display* d, Window w, int timeoutMs) {
  // The focus is checked before the time limit, so a timeout of 0 still gets one look. waited adds
  // up the sleeps and ignores the time the X calls take.
  for (int waited = 0;; waited += 10) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == w) return true;
    if (waited >= timeoutMs) return false;
    sleepMs(10);
  }
}

std::string windowTitle(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name != nullptr) {
    out = name;
    XFree(name);
  }
  return out;
}

namespace {

// Red, green and blue of a 0x00RRGGBB value: channel 0 is red.
constexpr int kChannelShift[3] = {16, 8, 0};

std::uint32_t keepTopBits(std::uint32_t channel, int bits) {
  // With 5 bits, 0xB7 becomes 0xB0. bits must not exceed 8, or the shift count would be negative.
  return channel >> (8 - bits) << (8 - bits);
}

}  // namespace

std::vector<std::uint32_t> screenshot(Display* d, Window w, ChannelBits* bits, int cols, int rows) {
  std::vector<std::uint32_t> out;
  // The rectangle must lie within a viewable window, or the server answers with an X error.
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(cols), static_cast<unsigned>(rows),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  int width[3], shift[3];
  bool usable = true;
  for (int ch = 0; ch < 3; ++ch) {
    // Width and position of a channel come from its mask: 0x07E0, green at depth 16, gives width 6
    // and shift 5.
    width[ch] = __builtin_popcountl(masks[ch]);
    // The count of trailing zeros is undefined for 0, so an empty mask gets shift 0 and is then
    // rejected by its width.
    shift[ch] = masks[ch] != 0 ? __builtin_ctzl(masks[ch]) : 0;
    usable = usable && width[ch] >= 1 && width[ch] <= 8;
  }
  if (usable) {
    out.resize(static_cast<std::size_t>(cols) * rows);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const unsigned long pixel = XGetPixel(image, c, r);
        std::uint32_t rgb = 0;
        for (int ch = 0; ch < 3; ++ch) {
          const auto value = static_cast<std::uint32_t>((pixel & masks[ch]) >> shift[ch]);
          // Moves the value to the top of its byte, then to its place in the result: full 6-bit
          // green, 63, becomes 252 and then 0x00FC00.
          rgb |= value << (8 - width[ch]) << kChannelShift[ch];
        }
        out[static_cast<std::size_t>(r) * cols + c] = rgb;
      }
    }
    // Written only on success; on failure the caller's values stay as they were.
    if (bits != nullptr) *bits = {width[0], width[1], width[2]};
  }
  XDestroyImage(image);
  return out;
}

std::vector<std::uint32_t> asShown(const std::vector<std::uint32_t>& frame,
                                   const ChannelBits& bits) {
  const int width[3] = {bits.red, bits.green, bits.blue};
  std::vector<std::uint32_t> out(frame.size());
  for (std::size_t i = 0; i < frame.size(); ++i) {
    std::uint32_t rgb = 0;
    for (int ch = 0; ch < 3; ++ch) {
      // Leaves the cut bits 0, just as screenshot does, so the two results can be compared
      // exactly.
      rgb |= keepTopBits((frame[i] >> kChannelShift[ch]) & 0xFF, width[ch]) << kChannelShift[ch];
    }
    out[i] = rgb;
  }
  return out;
}

int differingPixels(const std::vector<std::uint32_t>& screen,
                    const std::vector<std::uint32_t>& frame, std::string* first) {
  // Two empty inputs also count as a mismatch, so a failed screenshot cannot pass as equal. The
  // result is then a whole frame's pixel count.
  if (screen.size() != frame.size() || screen.empty()) {
    *first = "sizes differ: screen " + std::to_string(screen.size()) + ", frame " +
             std::to_string(frame.size());
    return kFrameCols * kFrameRows;
  }
  int bad = 0;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if ((screen[i] & 0xFFFFFF) == (frame[i] & 0xFFFFFF)) continue;
    // Describes just the first difference; *first stays untouched when there is none. Index 1000
    // is row 2, column 158, which assumes rows of kFrameCols pixels.
    if (bad++ == 0) {
      char text[128];
      std::snprintf(text, sizeof text, "row %zu col %zu: frame 0x%08X, screen 0x%06X",
                    i / kFrameCols, i % kFrameCols, frame[i], screen[i]);
      *first = text;
    }
  }
  return bad;
}

std::vector<std::uint32_t> windowIcon(Display* d, Window w) {
  Atom type;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::uint32_t> out;
  // The length is counted in 32-bit units, so at most 65536 values are read and a longer property
  // is cut.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 16, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const long* values = reinterpret_cast<const long*>(data);  // Xlib gives longs
    // Where long has 64 bits, the cast keeps the low 32, which hold the property's value.
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(values[i]));
  }
  if (data != nullptr) XFree(data);
  return out;
}

}  // namespace lumi::xtest
