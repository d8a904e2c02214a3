// What the media player's calls put on the window's queue: the messages the
// keys send, and only when they change something.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/sdl/mpris.h"

namespace {

using namespace lumi;
using lumi::platform::MprisCall;
using lumi::platform::NowPlaying;

// Only the address of this variable matters: it gives the tests a distinct window handle without
// opening a window.
int windowTag = 0;
const WindowHandle kWindow = &windowTag;

// The messages as text: "c<ch>" for a character, "k<code>" for a key, "close", "raise".
std::string describe(const std::vector<Message>& messages) {
  // Messages are joined by single spaces, and one of an unknown kind becomes "?" and its number,
  // so it shows up in the comparison instead of vanishing.
  std::string s;
  for (const Message& m : messages) {
    EXPECT_EQ(m.window, kWindow);
    if (!s.empty()) s += ' ';
    if (m.message == WM_CHAR) s += "c" + std::string(1, static_cast<char>(m.wParam));
    else if (m.message == WM_KEYDOWN) s += "k" + std::to_string(m.wParam);
    else if (m.message == WM_CLOSE) s += "close";
    else if (m.message == lumi::platform::kRaiseWindowMessage) s += "raise";
    else s += "?" + std::to_string(m.message);
  }
  return s;
}

NowPlaying state(bool started, bool paused, int volume = 100, bool muted = false) {
  NowPlaying n;
  n.started = started;
  n.paused = paused;
  n.track = 0;
  n.volume = volume;
  n.muted = muted;
  return n;
}

TEST(MprisCalls, EachCallIsTheKeyThatDoesTheSame) {
  struct Case {
    MprisCall call;
    NowPlaying now;
    const char* sent;
  };
  const NowPlaying before = state(false, false, 0);
  const NowPlaying playing = state(true, false);
  const NowPlaying paused = state(true, true);
  // PlayPause sends the space key in every state, but Play and Pause depend on the state: space is
  // a toggle, so sending it for Play while already playing would pause the music. Stop acts as
  // Pause does.
  const Case cases[] = {
      {MprisCall::PlayPause, playing, "c "},   {MprisCall::PlayPause, paused, "c "},
      {MprisCall::PlayPause, before, "c "},    {MprisCall::Play, playing, ""},
      {MprisCall::Play, paused, "c "},         {MprisCall::Play, before, "c "},
      {MprisCall::Pause, playing, "c "},       {MprisCall::Pause, paused, ""},
      {MprisCall::Pause, before, ""},          {MprisCall::Stop, playing, "c "},
      {MprisCall::Stop, paused, ""},           {MprisCall::Next, paused, "k39"},
      {MprisCall::Previous, playing, "k37"},   {MprisCall::Quit, playing, "close"},
      {MprisCall::Raise, before, "raise"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    SCOPED_TRACE(lumi::platform::playbackStatus(c.now));
    EXPECT_EQ(describe(lumi::platform::messagesForCall(c.call, c.now, kWindow)), c.sent);
  }
}

// Builds the text describe() gives for n equal messages: repeated("c-", 3) is "c- c- c-", with no
// space at either end.
std::string repeated(const char* m, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string(m);
  return s;
}

// The nearest level the +/- keys reach (steps of 5), clamped to 0..1; a
// muted knob already at the level is unmuted with m.
TEST(MprisCalls, VolumeStepsTheKnobAsTheKeysDo) {
  struct Case {
    double volume;
    int knob;
    bool muted;
    std::string sent;
  };
  // The wanted level is rounded to a multiple of 5 and the distance counted in steps: 0.33 is
  // nearest to 35, so from 100 it takes (100 - 35) / 5 = 13 presses of minus, and 0.87 becomes 85,
  // 3 presses. 1.7 is held at 1.0, one step above 95. A NaN sends nothing; it has no nearest
  // level, and converting it to an integer is undefined.
  const Case cases[] = {
      {0.5, 100, false, repeated("c-", 10)}, {1.0, 50, false, repeated("c+", 10)},
      {0.33, 100, false, repeated("c-", 13)}, {0.87, 100, false, repeated("c-", 3)},
      {0.0, 15, false, repeated("c-", 3)},
      {1.7, 95, false, repeated("c+", 1)},   {-0.2, 5, false, repeated("c-", 1)},
      {0.8, 80, true, "cm"},                 {0.8, 80, false, ""},
      {std::nan(""), 80, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    SCOPED_TRACE(c.knob);
    EXPECT_EQ(describe(lumi::platform::messagesForVolume(c.volume, state(true, false, c.knob, c.muted), kWindow)),
              c.sent);
  }
}

}  // namespace
