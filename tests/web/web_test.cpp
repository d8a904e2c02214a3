// The web page in Debian's Chromium, headless, served by python3's web server
// on 127.0.0.1 and driven through driver.cjs (Playwright). What the canvas
// shows is compared with what the core composes here for the same input;
// what the sound node played with libopenmpt's own render of the piece.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "audio/track_loader.h"
#include "tests/e2e/sound_match.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using lumi::e2e::findOpening;
using lumi::e2e::firstSound;
using lumi::e2e::frameCount;
using lumi::e2e::renderOpening;
using lumi::e2e::rms;
using lumi::e2e::Sound;

constexpr int kCols = lumi::kFrameCols;
constexpr int kRows = lumi::kFrameRows;
// The intro: 0.8 s slide, 6 s hold; piece 1's text then fades in (0.4 s + 0.7 s).
constexpr int kIntroMs = 6800;

// A served folder: the page as built, beside it the same page with the
// third piece missing from music/, and the floor page (floor.html) with the
// page's WebAssembly.
class Site {
 public:
  Site() {
    root_ = fs::temp_directory_path() / ("lumi-web-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "missing3" / "music");
    fs::create_directory_symlink(LUMI_WEB_PAGE, root_ / "full");
    fs::create_directories(root_ / "floor");
    fs::create_symlink(fs::path(LUMI_ROOT) / "tests" / "web" / "floor.html", root_ / "floor" / "floor.html");
    fs::create_symlink(fs::path(LUMI_WEB_PAGE) / "lumivorten.wasm", root_ / "floor" / "lumivorten.wasm");
    for (const char* f : {"index.html", "page.js", "lumivorten.js", "lumivorten.wasm"}) {
      fs::create_symlink(fs::path(LUMI_WEB_PAGE) / f, root_ / "missing3" / f);
    }
    for (const auto& e : fs::directory_iterator(fs::path(LUMI_WEB_PAGE) / "music")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("3 - ", 0) == 0) {
        missingName_ = name;
        continue;
      }
      fs::create_symlink(e.path(), root_ / "missing3" / "music" / name);
    }
  }
  ~Site() { fs::remove_all(root_); }
  std::string root() const { return root_.string(); }
  std::string missing3() const { return (root_ / "missing3").string(); }
  const std::string& missingName() const { return missingName_; }

 private:
  fs::path root_;
  std::string missingName_;
};

// driver.cjs with a pipe each way.
class Browser {
 public:
  explicit Browser(const std::string& folder) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      setenv("NODE_PATH", LUMI_WEB_NODE_MODULES, 1);
      execlp("node", "node", LUMI_WEB_DRIVER, folder.c_str(), LUMI_CHROMIUM, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
  }
  ~Browser() {
    if (in_ != nullptr) std::fclose(in_);
    int status = 0;
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return;
      usleep(50000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    if (out_ != nullptr) std::fclose(out_);
  }

  // Sends one command; returns the answer after "ok", or records a failure.
  std::string send(const std::string& line) {
    if (in_ == nullptr || out_ == nullptr) {
      ADD_FAILURE() << "the browser driver did not start";
      return "";
    }
    std::fprintf(in_, "%s\n", line.c_str());
    std::fflush(in_);
    std::string answer = readLine();
    if (answer.rfind("ok", 0) != 0) {
      ADD_FAILURE() << line << ": " << answer;
      return "";
    }
    return answer.size() > 3 ? answer.substr(3) : "";
  }
  std::string readLine() {
    std::string s;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') s.push_back(static_cast<char>(c));
    return s;
  }
  // The console and page errors since the page opened.
  std::vector<std::string> errors() {
    std::vector<std::string> list;
    const int n = std::atoi(send("errors").c_str());
    for (int i = 0; i < n; ++i) list.push_back(readLine());
    if (readLine() != "end") ADD_FAILURE() << "the error list did not end";
    return list;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

struct Shared {
  Site site;
  Browser browser{site.root()};
};
Shared& shared() {
  static Shared s;
  return s;
}
Browser& browser() { return shared().browser; }

std::string tempFile(const std::string& name) {
  return (fs::temp_directory_path() / ("lumi-web-" + std::to_string(getpid()) + "-" + name)).string();
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The canvas as 0x00RRGGBB pixels (its alpha must be opaque everywhere).
std::vector<std::uint32_t> canvas() {
  const std::string path = tempFile("canvas.rgba");
  browser().send("canvas " + path);
  const std::vector<std::uint8_t> bytes = readBytes(path);
  fs::remove(path);
  std::vector<std::uint32_t> pixels;
  if (bytes.size() != static_cast<std::size_t>(kCols) * kRows * 4) {
    ADD_FAILURE() << "the canvas holds " << bytes.size() << " bytes";
    return pixels;
  }
  int translucent = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    pixels.push_back(std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    if (bytes[i + 3] != 0xFF) ++translucent;
  }
  EXPECT_EQ(translucent, 0) << "pixels of the canvas are not opaque";
  return pixels;
}

std::vector<std::uint32_t> frameOf(lumi::testing::Harness& h) {
  const lumi::Image& f = h.d().frame;
  std::vector<std::uint32_t> pixels(f.pixels, f.pixels + static_cast<std::size_t>(f.rows) * f.cols);
  for (std::uint32_t& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

// How many pixels differ, and where the first one is.
int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
              std::string* first) {
  if (a.size() != b.size()) {
    *first = "sizes differ";
    return -1;
  }
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (n++ == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "first at row %zu, column %zu: %06x, expected %06x",
                    i / kCols, i % kCols, a[i], b[i]);
      *first = text;
    }
  }
  return n;
}

#define EXPECT_SAME_FRAME(shown, expected)                                 \
  do {                                                                      \
    std::string first_;                                                     \
    EXPECT_EQ(differing((shown), (expected), &first_), 0) << first_;        \
  } while (0)

// A PNG as rows of 0x00RRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};
Picture readPng(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_BGRA;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  if (!png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr)) return Picture{};
  for (std::uint32_t& px : p.pixels) px &= 0x00FFFFFF;
  return p;
}

// The canvas's place on the page, in CSS pixels.
struct Box {
  double x = 0, y = 0, width = 0, height = 0;
};
Box canvasBox() {
  Box b;
  std::istringstream(browser().send("rect")) >> b.x >> b.y >> b.width >> b.height;
  return b;
}

// The CSS point over frame pixel (row, col) at scale 1.
std::string at(const Box& b, int row, int col) {
  return std::to_string(b.x + col + 0.5) + " " + std::to_string(b.y + row + 0.5);
}

// Opens the page, gives the start gesture and waits through the intro to
// piece 1's page at rest.
void startAndWait(const std::string& path, int ratio = 1, int width = 600, int height = 400) {
  browser().send("open " + std::to_string(ratio) + " " + std::to_string(width) + " " +
                 std::to_string(height) + " " + path);
  browser().send("key Enter");
  browser().send("wait " + std::to_string(kIntroMs + 1000));
  browser().send("steady 1200 20000");
}

// Before the start gesture the page shows the intro's first frame, still,
// with the line that asks for the gesture; the gesture starts the intro.
TEST(WebPage, FirstFrameWaitsForTheStartGesture) {
  Browser& b = browser();
  b.send("open 1 600 400 full/index.html");
  b.send("wait 1500");
  lumi::testing::Harness h;
  h.startUp();
  h.pump();
  const std::vector<std::uint32_t> first = frameOf(h);
  EXPECT_SAME_FRAME(canvas(), first);
  EXPECT_EQ(b.send("eval document.getElementById('line').hidden ? '' : "
                   "document.getElementById('line').textContent"),
            "\"Click or press a key to start\"");
  b.send("wait 1500");
  EXPECT_SAME_FRAME(canvas(), first);
  b.send("key Enter");
  b.send("wait 400");
  EXPECT_NE(canvas(), first) << "the intro did not start on the gesture";
  EXPECT_EQ(b.send("eval document.getElementById('line').hidden"), "true");
}

// The browser's own steps against the core's, one after another: each
// browser frame at rest must be what the core composed for the same input.
TEST(WebPage, CanvasFollowsTheCoreThroughKeysClicksDragAndWheel) {
  Browser& b = browser();
  startAndWait("full/index.html");
  lumi::testing::Harness h;
  const fs::path here = fs::current_path();
  fs::current_path(LUMI_ROOT);
  h.reachTextShown();
  const std::vector<std::uint32_t> described = frameOf(h);
  EXPECT_SAME_FRAME(canvas(), described);

  const Box box = canvasBox();
  EXPECT_EQ(box.width, kCols);
  EXPECT_EQ(box.height, kRows);

  struct Step {
    const char* what;
    std::string browser;                 // the driver's commands, ';' between them
    std::function<void()> core;          // the same on the harness
    int settleMs;
  };
  const int pauseRow = h.d().buttons[1].row + h.d().buttons[1].unlitImage.rows / 2;
  const int pauseCol = h.d().buttons[1].col + h.d().buttons[1].unlitImage.cols / 2;
  const int knobRow = h.d().knobCentre.row, knobCol = h.d().knobCentre.col;
  const int textRow = 120, textCol = 100;
  const std::vector<Step> steps = {
      {"Right: piece 2's page", "key ArrowRight", [&] { h.key(lumi::VK_RIGHT); }, 3000},
      {"p: the list", "key p", [&] { h.chr('p'); }, 2500},
      {"d: back to the page", "key d", [&] { h.chr('d'); }, 2500},
      {"l: the other language", "key l", [&] { h.chr('l'); }, 2500},
      {"a drag down the knob", "move " + at(box, knobRow, knobCol) + ";press;move " +
                                 at(box, knobRow + 10, knobCol) + ";move " + at(box, knobRow + 40, knobCol) +
                                 ";release",
       [&] {
         h.move(knobRow, knobCol);
         h.press(knobRow, knobCol);
         h.move(knobRow + 10, knobCol, lumi::MK_LBUTTON);
         h.move(knobRow + 40, knobCol, lumi::MK_LBUTTON);
         h.release(knobRow + 40, knobCol);
       },
       500},
      {"the wheel down over the text", "move " + at(box, textRow, textCol) + ";wheel 100;wheel 100",
       [&] {
         h.move(textRow, textCol);
         h.send(lumi::WM_MOUSEWHEEL, static_cast<lumi::WParam>(static_cast<std::uint16_t>(-120)) << 16,
                lumi::makePointerParam(textRow, textCol));
         h.send(lumi::WM_MOUSEWHEEL, static_cast<lumi::WParam>(static_cast<std::uint16_t>(-120)) << 16,
                lumi::makePointerParam(textRow, textCol));
       },
       500},
  };
  std::vector<std::uint32_t> before = described;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::istringstream commands(s.browser);
    std::string command;
    while (std::getline(commands, command, ';')) b.send(command);
    b.send("wait " + std::to_string(s.settleMs));
    b.send("steady 1200 20000");
    s.core();
    h.runFor(static_cast<std::uint32_t>(s.settleMs) + 1500);
    const std::vector<std::uint32_t> shown = canvas();
    EXPECT_NE(shown, before) << "the page did not change";
    EXPECT_SAME_FRAME(shown, frameOf(h));
    before = shown;
  }
  fs::current_path(here);

  // A click on PAUSE: the button blinks, so the canvas keeps changing.
  b.send("move " + at(box, pauseRow, pauseCol));
  b.send("click " + at(box, pauseRow, pauseCol));
  std::set<std::vector<std::uint32_t>> seen;
  for (int i = 0; i < 12; ++i) {
    b.send("wait 250");
    seen.insert(canvas());
  }
  EXPECT_GE(seen.size(), 2u) << "PAUSE did not blink";
  const std::vector<std::string> errors = b.errors();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// At device pixel ratio 2 in a page of 600 x 400, each frame pixel is a
// sharp 2 x 2 block of the screen, and the canvas holds the frame.
TEST(WebPage, RatioTwoShowsEachPixelAsATwoByTwoBlock) {
  startAndWait("full/index.html", 2);
  const std::vector<std::uint32_t> frame = canvas();
  lumi::testing::Harness h;
  const fs::path here = fs::current_path();
  fs::current_path(LUMI_ROOT);
  h.reachTextShown();
  fs::current_path(here);
  EXPECT_SAME_FRAME(frame, frameOf(h));
  const Box box = canvasBox();
  EXPECT_EQ(box.width * 2, kCols * 2);
  EXPECT_EQ(box.height * 2, kRows * 2);
  const std::string shot = tempFile("ratio2.png");
  browser().send("screenshot " + shot);
  const Picture p = readPng(shot);
  fs::remove(shot);
  ASSERT_EQ(p.width, 1200);
  ASSERT_EQ(p.height, 800);
  const int left = static_cast<int>(std::lround(box.x * 2)), top = static_cast<int>(std::lround(box.y * 2));
  int wrong = 0;
  std::string first;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const std::uint32_t want = frame[static_cast<std::size_t>(r) * kCols + c];
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const std::uint32_t got =
              p.pixels[static_cast<std::size_t>(top + 2 * r + dy) * p.width + left + 2 * c + dx];
          if (got != want && wrong++ == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "frame pixel %d,%d: %06x on the screen, %06x in the frame",
                          r, c, got, want);
            first = text;
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "screen pixels differ from their frame pixel's block, " << first;
}

// The sound node's output: silence through the intro, then piece 1 sample
// for sample as libopenmpt renders it at the context's rate, at the knob's
// gain.
TEST(WebPage, WorkletPlaysPieceOneAsLibopenmptRendersIt) {
  startAndWait("full/index.html?record=10");
  const std::string path = tempFile("sound.f32");
  const int rate = std::atoi(browser().send("recording " + path + " 30000").c_str());
  ASSERT_TRUE(rate == 44100 || rate == 48000) << rate;
  const std::vector<std::uint8_t> bytes = readBytes(path);
  fs::remove(path);
  Sound capture(bytes.size() / sizeof(float));
  std::memcpy(capture.data(), bytes.data(), capture.size() * sizeof(float));
  ASSERT_EQ(frameCount(capture), static_cast<std::size_t>(10 * rate));
  const std::size_t onset = firstSound(capture, 0, 1e-6f);
  ASSERT_LT(onset, frameCount(capture)) << "nothing was played";
  std::printf("sound from %.3f s after the start at %d Hz\n", double(onset) / rate, rate);
  EXPECT_GE(double(onset) / rate, 6.0) << "the intro was not silent";
  const Sound reference =
      renderOpening(std::string(LUMI_ROOT) + "/music/1 - Copper Morning.mod", 2.0, rate);
  ASSERT_FALSE(reference.empty());
  // The page renders ahead of what it plays, in bunches; the piece's 20 ms
  // fade-in must still span its 20 ms of sound, so past it the match is exact
  // but for float rounding.
  const auto placed = findOpening(capture, reference, onset > 4096 ? onset - 4096 : 0, onset + 1024,
                                  1e-10);
  EXPECT_TRUE(placed.found) << "piece 1's opening is not in the recording (best residual "
                            << placed.fit.residual << ")";
  std::printf("piece 1 at frame %zu, gain %.4f, residual %.2g\n", placed.frame, placed.fit.gain,
              placed.fit.residual);
  if (placed.found) {
    EXPECT_NEAR(placed.fit.gain, 0.80, 1e-4);
  }
}

// The server answers 404 for piece 3: chosen with its digit, it stays on
// its page, silent, with its description, as the core does with the file
// missing; Right then goes on to piece 4.
TEST(WebPage, MissingPieceIsSilentAndTheProgrammeGoesOn) {
  Shared& s = shared();
  startAndWait("missing3/index.html");
  browser().send("key 3");
  browser().send("wait 3000");
  browser().send("steady 1200 20000");
  lumi::testing::Harness h;
  const fs::path here = fs::current_path();
  fs::current_path(s.site.missing3());
  h.reachTextShown();
  h.chr('3');
  h.runFor(4500);
  EXPECT_EQ(h.d().currentTrack, 2) << "the core left the piece the user chose";
  EXPECT_NE(h.d().trackUnplayable[2], 0) << "the core played the missing piece";
  EXPECT_SAME_FRAME(canvas(), frameOf(h));
  browser().send("key ArrowRight");
  browser().send("wait 3000");
  browser().send("steady 1200 20000");
  h.key(lumi::VK_RIGHT);
  h.runFor(4500);
  fs::current_path(here);
  EXPECT_EQ(h.d().currentTrack, 3);
  EXPECT_SAME_FRAME(canvas(), frameOf(h));
  const std::vector<std::string> errors = browser().errors();
  // The only error is the server's 404 for the missing file.
  for (const std::string& e : errors) EXPECT_NE(e.find("404"), std::string::npos) << e;
}

// A minute of random keys, clicks, drags and wheel turns leaves no error in
// the console. Escape is among the keys: the page ends and starts again.
TEST(WebPage, RandomInputForAMinuteGivesNoConsoleError) {
  Browser& b = browser();
  startAndWait("full/index.html");
  const Box box = canvasBox();
  const char* keys[] = {"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "PageUp", "PageDown",
                        "Home", "End", "Space", "p", "d", "i", "l", "m", "+", "-", "=", "1", "2",
                        "3", "4", "5", "6", "7", "P", "x", "Escape"};
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int actions = 0;
  while (std::chrono::steady_clock::now() < end) {
    const int row = static_cast<int>(next(kRows)), col = static_cast<int>(next(kCols));
    switch (next(6)) {
      case 0:
      case 1: {
        const char* k = keys[next(sizeof keys / sizeof *keys)];
        // Escape rarely: the end page needs a key to start again.
        if (std::string(k) == "Escape" && next(4) != 0) k = "Space";
        b.send(std::string("key ") + k);
        break;
      }
      case 2: b.send("click " + at(box, row, col)); break;
      case 3: b.send("move " + at(box, row, col)); break;
      case 4: b.send("wheel " + std::to_string(next(2) ? 100 : -100)); break;
      case 5:
        b.send("move " + at(box, row, col));
        b.send("press");
        b.send("move " + at(box, row - 20, col));
        b.send("release");
        break;
    }
    b.send("wait " + std::to_string(next(150)));
    ++actions;
  }
  std::printf("%d random actions in 60 s\n", actions);
  const std::vector<std::string> errors = b.errors();
  EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << errors.front();
}

// The page's size over the wire: each file it loads (the music aside),
// compressed with gzip -9, at most 1 MB (10^6 bytes) together. Its first
// frame comes soon after the page opens, weighed against the floor of any
// page that runs this program in the same browser run: floor.html fetches
// and compiles the same WebAssembly and puts one frame on a canvas, and
// nothing else. Both loads scale alike with the machine and its load, where
// a blank page's load (also printed, for the record) is mostly fixed costs:
// 11 ms on an idle machine, 130 ms on a busy one. Whatever the page does
// beyond the floor (its scripts, the instance, the core's start-up and the
// first composed frame) may take at most twice as long as the floor. Seen:
// first frame 45 ms, floor 27 ms, blank 10 ms on an idle machine (ratio
// 1.7); on two cores 89-97 ms against 68-89 ms (1.1-1.3), and with both
// cores kept busy 180-209 ms against 128-148 ms (1.2-1.6). Medians of five
// loads of each, taken in turn.
TEST(WebPage, SmallPageAndQuickFirstFrame) {
  long compressed = 0;
  for (const char* f : {"index.html", "page.js", "lumivorten.js", "lumivorten.wasm"}) {
    const std::string gz = tempFile(std::string(f) + ".gz");
    const std::string command = "gzip -9 -c '" + (fs::path(LUMI_WEB_PAGE) / f).string() + "' > '" + gz + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    compressed += static_cast<long>(fs::file_size(gz));
    fs::remove(gz);
  }
  std::printf("the page compressed: %ld bytes\n", compressed);
  EXPECT_LE(compressed, 1000000L);

  Browser& b = browser();
  std::vector<double> blank, floor, first;
  for (int i = 0; i < 5; ++i) {
    blank.push_back(std::atof(b.send("blank").c_str()));
    floor.push_back(std::atof(b.send("floor floor/floor.html").c_str()));
    first.push_back(std::atof(b.send("open 1 600 400 full/index.html").c_str()));
  }
  std::sort(blank.begin(), blank.end());
  std::sort(floor.begin(), floor.end());
  std::sort(first.begin(), first.end());
  const double blankMs = blank[2], floorMs = floor[2], firstFrameMs = first[2];
  ASSERT_GT(blankMs, 0.0);
  ASSERT_GT(floorMs, 0.0);
  ASSERT_GT(firstFrameMs, 0.0);
  const double ratio = firstFrameMs / floorMs;
  std::printf("first frame after %.1f ms; the floor page's frame after %.1f ms (ratio %.2f); "
              "a blank page loaded in %.1f ms (ratio %.2f)\n",
              firstFrameMs, floorMs, ratio, blankMs, firstFrameMs / blankMs);
  EXPECT_LE(ratio, 3.0);
}

}  // namespace
