#pragma once
// The musicdisk as a media player on the session bus (MPRIS 2, the name
// org.mpris.MediaPlayer2.lumivorten), so that the desktop's media panel, lock
// screen and media keys control it. The bus runs on a thread of its own.
// Every call that acts reaches the core as the message that does the same
// from the keyboard or the close box, posted to the window; what the bus
// reports comes from the snapshots the window thread publishes. Without a
// session bus nothing happens and nothing is said.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/platform_api.h"
#include "audio/audio_api.h"

namespace lumi::platform {

// What the bus reports, as the window thread last saw it.
struct NowPlaying {
  bool started = false;  // a piece has been loaded since the start
  bool paused = false;
  int track = -1;        // index into the piece table; 7 is the bonus piece
  int volume = 100;      // the knob, 0..100
  bool muted = false;
  AudioHandle channel = 0;  // the playing module, for its position and length
  bool operator==(const NowPlaying&) const = default;
};

// The message a window posts to itself to come to the front (handled by the
// platform layer, never by the core's window procedure).
inline constexpr std::uint32_t kRaiseWindowMessage = 0x8001;  // WM_APP + 1

struct MprisSetup {
  MessagePoster* poster = nullptr;
  WindowHandle window = nullptr;
  // Titles of the pieces by index (the bonus piece last).
  std::vector<std::string> titles;
  std::string desktopEntry;  // the desktop file's name without ".desktop"
  std::string artUrl;        // file:// address of the icon, "" for none
  // Position and length of a module in seconds; called on the bus thread.
  std::function<double(AudioHandle)> positionSeconds;
  std::function<double(AudioHandle)> lengthSeconds;
};

class MprisService {
 public:
  MprisService();
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // Starts the bus thread, which connects to the session bus and takes the
  // player's name. Returns at once; false only when already started.
  bool start(MprisSetup setup, const NowPlaying& initial);
  // Window thread: the state after a message was handled. A change is sent
  // as PropertiesChanged.
  void publish(const NowPlaying& now);
  // Ends the bus thread and leaves the bus.
  void stop();
  // True once the name is owned on the bus (for tests and diagnostics).
  bool onBus() const;

  // The bus side (its handlers are plain functions of the bus library).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The messages a call puts on the window's queue, given the state the call
// saw: Play and Pause act only when they change something, Volume steps the
// knob in the keyboard's steps of 5 (or unmutes when it is there already).
enum class MprisCall { PlayPause, Play, Pause, Stop, Next, Previous, Quit, Raise };
std::vector<Message> messagesForCall(MprisCall call, const NowPlaying& now, WindowHandle window);
std::vector<Message> messagesForVolume(double volume, const NowPlaying& now, WindowHandle window);

// "Playing", "Paused" or "Stopped" (before any piece started).
const char* playbackStatus(const NowPlaying& now);

}  // namespace lumi::platform
