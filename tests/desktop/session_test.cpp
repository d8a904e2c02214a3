// The program on the desktop's session bus, as the media player its panel,
// lock screen and media keys control: a session bus of its own for each test
// (dbus-daemon --session) and Debian's playerctl as the client. Also what the
// program says when it has no sound device, and that it runs silently without
// a bus.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "tests/support/x_session.h"

namespace {

using namespace lumi::xtest;

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A session bus of its own, ended with the test.
class SessionBus {
 public:
  SessionBus() {
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (out == nullptr) return;
    char line[512];
    if (std::fgets(line, sizeof line, out) != nullptr) address_ = trimmed(line);
    if (std::fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
    pclose(out);
  }
  ~SessionBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  const std::string& address() const { return address_; }
  bool ready() const { return pid_ > 0 && !address_.empty(); }
  std::string env() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

// playerctl on the bus, for the musicdisk's player; what it printed (stdout
// and stderr together) and whether it succeeded.
struct Said {
  bool ok = false;
  std::string text;
};
Said playerctl(const SessionBus& bus, const std::string& args) {
  TempDir scratch("lumi-playerctl");
  const std::string out = scratch.path() + "/out";
  const std::string command = "env " + shellQuoted(bus.env()) + " playerctl --player=lumivorten " + args +
                              " >" + shellQuoted(out) + " 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  Said s;
  s.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  s.text = readAll(out);
  return s;
}

// Polls playerctl until its output (trimmed) is `want`; the last output.
std::string waitFor(const SessionBus& bus, const std::string& args, const std::string& want,
                    int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string last;
  do {
    last = trimmed(playerctl(bus, args).text);
    if (last == want) break;
    sleepMs(100);
  } while (Clock::now() < end);
  return last;
}

bool silentFrom(const std::vector<float>& samples, std::size_t fromFrame) {
  for (std::size_t i = fromFrame * 2; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > 1e-4f) return false;
  return true;
}

class MediaPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<XServer>(24);
    ASSERT_NE(server->display(), nullptr) << server->error();
    ASSERT_TRUE(bus.ready()) << "dbus-daemon (package dbus) did not start a session bus";
    ASSERT_FALSE(findTool("playerctl").empty()) << "playerctl (package playerctl) is missing";
  }
  std::unique_ptr<ProgramRun> launch(std::vector<std::string> env = {}, const std::string& workDir = LUMI_ROOT) {
    LaunchOptions o;
    o.workDir = workDir;
    o.extraEnv = std::move(env);
    o.extraEnv.push_back(bus.env());
    return std::make_unique<ProgramRun>(*server, LUMI_PROGRAM, o);
  }
  std::unique_ptr<XServer> server;
  SessionBus bus;
};

// The panel's view of the player: stopped during the intro, piece 1's
// metadata once the intro has ended by itself; next, play-pause and volume
// act as the keys do, on the page, the sound and the knob.
TEST_F(MediaPlayer, MetadataAfterTheIntroAndTheControls) {
  auto p = launch();
  const Window w = p->findWindow();
  ASSERT_NE(w, 0u) << p->errorOutput();
  EXPECT_EQ(waitFor(bus, "status", "Stopped", 10000), "Stopped");
  EXPECT_EQ(trimmed(playerctl(bus, "metadata --format '{{playerName}}|{{mpris:trackid}}'").text),
            "lumivorten|'/org/mpris/MediaPlayer2/TrackList/NoTrack'");
  // (playerctl shows object paths in quotes.) The intro ends after 6.8 s
  // and piece 1 starts.
  ASSERT_EQ(waitFor(bus, "status", "Playing", 20000), "Playing");
  const Said metadata = playerctl(bus, "metadata");
  ASSERT_TRUE(metadata.ok) << metadata.text;
  std::printf("playerctl metadata:\n%s", metadata.text.c_str());
  struct Field {
    const char* key;
    const char* value;
  };
  for (const Field& f : {Field{"xesam:title", "Copper Morning"}, Field{"xesam:trackNumber", "1"},
                         Field{"xesam:album", "Lumivorten musicdisk"}, Field{"xesam:artist", "Lumivorten"},
                         Field{"mpris:trackid", "'/net/lumivorten/musicdisk/piece1'"}})
    EXPECT_EQ(trimmed(playerctl(bus, std::string("metadata ") + f.key).text), f.value) << f.key;
  // Piece 1 runs 150 to 240 s.
  const double lengthUs = std::atof(trimmed(playerctl(bus, "metadata mpris:length").text).c_str());
  EXPECT_GE(lengthUs, 150e6);
  EXPECT_LE(lengthUs, 240e6);
  EXPECT_EQ(trimmed(playerctl(bus, "volume").text), "1.000000");
  const double position = std::atof(trimmed(playerctl(bus, "position").text).c_str());
  EXPECT_GT(position, 0.0);
  EXPECT_LT(position, 30.0);
  ASSERT_TRUE(p->waitSteady(1500, 30000));
  const std::vector<std::uint32_t> pieceOnePage = p->lastFrame();

  // next: piece 2's title on the bus, its description on the page.
  ASSERT_TRUE(playerctl(bus, "next").ok);
  EXPECT_EQ(waitFor(bus, "metadata xesam:title", "Paper Lanterns", 5000), "Paper Lanterns");
  EXPECT_EQ(trimmed(playerctl(bus, "metadata xesam:trackNumber").text), "2");
  ASSERT_TRUE(p->waitSteady(1500, 30000));
  const std::vector<std::uint32_t> pieceTwoPage = p->lastFrame();
  ASSERT_EQ(pieceTwoPage.size(), pieceOnePage.size());
  int textChanged = 0;
  for (int r = 0; r < kFrameRows; ++r)
    for (int c = 0; c < 220; ++c)
      textChanged += (pieceTwoPage[r * kFrameCols + c] ^ pieceOnePage[r * kFrameCols + c]) & 0xFFFFFF ? 1 : 0;
  EXPECT_GT(textChanged, 500) << "the page still shows piece 1's text";

  // play-pause: paused, and the output falls silent; again: it sounds.
  const std::size_t beforePause = p->captureSamples().size() / 2;
  EXPECT_FALSE(silentFrom(p->captureSamples(), beforePause > 44100 ? beforePause - 44100 : 0))
      << "nothing sounded before the pause";
  ASSERT_TRUE(playerctl(bus, "play-pause").ok);
  EXPECT_EQ(waitFor(bus, "status", "Paused", 3000), "Paused");
  sleepMs(300);
  const std::size_t paused = p->captureSamples().size() / 2;
  sleepMs(1000);
  const std::vector<float> duringPause = p->captureSamples();
  EXPECT_GT(duringPause.size() / 2, paused + 22050) << "the output stopped running";
  EXPECT_TRUE(silentFrom(duringPause, paused)) << "sound went on while paused";
  ASSERT_TRUE(playerctl(bus, "play-pause").ok);
  EXPECT_EQ(waitFor(bus, "status", "Playing", 3000), "Playing");
  const std::size_t resumed = p->captureSamples().size() / 2;
  sleepMs(1000);
  EXPECT_FALSE(silentFrom(p->captureSamples(), resumed)) << "no sound after play-pause again";

  // volume 0.5: the knob turns to half, nothing else on the frame changes.
  ASSERT_TRUE(p->waitSteady(1500, 30000));
  const std::vector<std::uint32_t> fullVolume = p->lastFrame();
  ASSERT_TRUE(playerctl(bus, "volume 0.5").ok);
  EXPECT_EQ(waitFor(bus, "volume", "0.500000", 3000), "0.500000");
  ASSERT_TRUE(p->waitSteady(1500, 30000));
  const std::vector<std::uint32_t> halfVolume = p->lastFrame();
  int knobChanged = 0, elsewhere = 0;
  for (int i = 0; i < kFrameCols * kFrameRows; ++i) {
    if (((halfVolume[i] ^ fullVolume[i]) & 0xFFFFFF) == 0) continue;
    const int r = i / kFrameCols, c = i % kFrameCols;
    // The large knob is centred on frame pixel (86, 364).
    if (std::abs(r - 86) <= 40 && std::abs(c - 364) <= 40) {
      ++knobChanged;
    } else {
      ++elsewhere;
    }
  }
  EXPECT_GT(knobChanged, 0) << "the knob did not move";
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(p->errorOutput(), "");
}

// When a piece ends by itself and the next begins, the bus hears of it
// (PropertiesChanged, which playerctl --follow prints). The sound goes to a
// file as fast as the mixer renders it, so a piece of minutes ends within
// seconds.
TEST_F(MediaPlayer, PropertiesChangedWhenAPieceEndsAndTheNextBegins) {
  auto p = launch({"SDL_DISKAUDIODELAY=0"});
  const Window w = p->findWindow();
  ASSERT_NE(w, 0u) << p->errorOutput();
  ASSERT_EQ(waitFor(bus, "status", "Stopped", 10000), "Stopped");
  TempDir scratch("lumi-follow");
  const std::string followed = scratch.path() + "/follow";
  // playerctl's output goes to a file through a shell (spawn drops stdout).
  const std::string command = "exec env " + shellQuoted(bus.env()) +
                              " playerctl --player=lumivorten --follow metadata --format "
                              "'{{xesam:trackNumber}} {{xesam:title}}' >" +
                              shellQuoted(followed);
  const pid_t shell = spawn({"/bin/sh", "-c", command}, {}, "", "");
  sleepMs(500);
  ASSERT_TRUE(waitForInputFocus(server->display(), w));
  ASSERT_TRUE(xdotool(*server, {"key", "--delay", "0", "space"}));
  std::string seen;
  const auto end = Clock::now() + std::chrono::seconds(90);
  while (Clock::now() < end) {
    seen = readAll(followed);
    if (seen.find("3 Northbound Signal\n") != std::string::npos) break;
    sleepMs(200);
  }
  stopProcess(shell);
  std::printf("playerctl --follow printed:\n%s", seen.c_str());
  const std::size_t one = seen.find("1 Copper Morning\n");
  const std::size_t two = seen.find("2 Paper Lanterns\n");
  const std::size_t three = seen.find("3 Northbound Signal\n");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos) << "no change when piece 1 ended";
  ASSERT_NE(three, std::string::npos) << "no change when piece 2 ended";
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
}

// Without a session bus the program runs as before and says nothing.
TEST_F(MediaPlayer, WithoutABusNothingIsSaid) {
  auto p = launch({"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", "XDG_RUNTIME_DIR=/nonexistent"});
  const Window w = p->findWindow();
  ASSERT_NE(w, 0u) << p->errorOutput();
  ASSERT_TRUE(waitForInputFocus(server->display(), w));
  ASSERT_TRUE(xdotool(*server, {"key", "--delay", "0", "space"}));
  sleepMs(1500);
  EXPECT_FALSE(silentFrom(p->captureSamples(), 0)) << "piece 1 did not play";
  int status = 0;
  EXPECT_FALSE(p->ended(0, &status)) << "the program ended";
  EXPECT_EQ(p->errorOutput(), "");
}

// No sound device, or a sound driver that will not start: one line on
// stderr saying why, and the program runs on silently.
TEST(NoSound, OneLineSaysWhyAndTheProgramRunsOn) {
  XServer x(24);
  ASSERT_NE(x.display(), nullptr) << x.error();
  LaunchOptions o;
  o.workDir = LUMI_ROOT;
  o.audioDriver = "nosuchdriver";
  ProgramRun p(x, LUMI_PROGRAM, o);
  const Window w = p.findWindow();
  ASSERT_NE(w, 0u) << p.errorOutput();
  ASSERT_TRUE(waitForInputFocus(x.display(), w));
  ASSERT_TRUE(xdotool(x, {"key", "--delay", "0", "space"}));
  ASSERT_TRUE(p.waitSteady(1500, 30000));
  int status = 0;
  EXPECT_FALSE(p.ended(0, &status)) << "the program ended";
  const std::string err = p.errorOutput();
  std::printf("stderr: %s", err.c_str());
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
  EXPECT_EQ(err.rfind("lumivorten: ", 0), 0u) << err;
  EXPECT_NE(err.find("nosuchdriver"), std::string::npos) << "the line does not say why: " << err;
}

}  // namespace
