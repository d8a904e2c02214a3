/*
 * Puts the player on the session bus through sd-bus and carries data both ways between the bus
 * thread and the window thread. Outward, publish stores a snapshot under the mutex and wakes the
 * bus thread through an eventfd; run then lets sendChanges compare it with what was last sent and
 * announce the properties that differ. Inward, a bus call or a volume write is turned into
 * keyboard or window messages by two functions free of bus code, and posted. start must come
 * before publish has any effect, and stop joins the thread. Built without sd-bus, the service
 * methods do nothing.
 */
#include "platform/sdl/mpris.h"

#include <cmath>
#include <mutex>
#include <thread>

#if LUMI_HAVE_SDBUS
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#endif

namespace lumi::platform {

namespace {

// The lParam of 1 is the repeat count of a single key press.
Message keyDown(WindowHandle w, std::uint32_t vk) { return Message{w, WM_KEYDOWN, vk, 1}; }
Message typed(WindowHandle w, char c) { return Message{w, WM_CHAR, static_cast<WParam>(c), 1}; }
bool playing(const NowPlaying& now) { return now.started && !now.paused; }

}  // namespace

// started is tested first, so paused has no influence before a piece has been loaded.
const char* playbackStatus(const NowPlaying& now) {
  if (!now.started) return "Stopped";
  return now.paused ? "Paused" : "Playing";
}

// Space toggles between playing and paused, so the snapshot decides whether it is sent: a Play
// while already playing would otherwise pause. Pause and Stop share one branch, and an empty
// result means there is nothing to change.
std::vector<Message> messagesForCall(MprisCall call, const NowPlaying& now, WindowHandle window) {
  switch (call) {
    case MprisCall::PlayPause:
      return {typed(window, ' ')};
    case MprisCall::Play:
      if (playing(now)) return {};
      return {typed(window, ' ')};
    case MprisCall::Pause:
    case MprisCall::Stop:
      if (!playing(now)) return {};
      return {typed(window, ' ')};
    case MprisCall::Next:
      return {keyDown(window, VK_RIGHT)};
    case MprisCall::Previous:
      return {keyDown(window, VK_LEFT)};
    case MprisCall::Quit:
      return {Message{window, WM_CLOSE, 0, 0}};
    case MprisCall::Raise:
      return {Message{window, kRaiseWindowMessage, 0, 0}};
  }
  return {};
}

std::vector<Message> messagesForVolume(double volume, const NowPlaying& now, WindowHandle window) {
  // NaN would pass both range checks below, and lround has no defined result for it, so such a
  // value changes nothing.
  if (!std::isfinite(volume)) return {};
  if (volume < 0) volume = 0;
  if (volume > 1) volume = 1;
  // The nearest level the keys reach from where the knob is.
  const int target = static_cast<int>(std::lround(volume * 100));
  // Dividing by 5.0 keeps the fraction, so the result rounds to the nearest step. From a knob at
  // 50, a volume of 0.53 gives 3 / 5.0 = 0.6 and one '+', ending at 55; 0.52 gives 0.4 and no
  // step. From 80, a volume of 0.5 gives six '-'.
  const int steps = static_cast<int>(std::lround((target - now.volume) / 5.0));
  std::vector<Message> out;
  if (steps == 0) {
    // Already there; a muted knob is unmuted, as any volume change does.
    if (now.muted) out.push_back(typed(window, 'm'));
    return out;
  }
  const int count = steps > 0 ? steps : -steps;
  for (int i = 0; i < count; ++i) out.push_back(typed(window, steps > 0 ? '+' : '-'));
  return out;
}

#if LUMI_HAVE_SDBUS

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kBusName = "org.mpris.MediaPlayer2.lumivorten";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

}  // namespace

struct MprisService::Impl {
  // Filled in by start before the thread exists and only read while it runs, so it needs no lock.
  MprisSetup setup;
  std::thread thread;
  int wakeFd = -1;
  // Both flags cross threads without the mutex: stop sets stopping for the loop in run, and run
  // sets named for onBus.
  std::atomic<bool> stopping{false};
  std::atomic<bool> named{false};

  // Guarded by mutex: the latest snapshot from the window thread.
  std::mutex mutex;
  NowPlaying latest;

  // Bus thread only.
  sd_bus* bus = nullptr;
  NowPlaying sent;  // what the bus was last told

  // Returns a copy, so a handler works on one consistent state and the lock is not held during bus
  // calls.
  NowPlaying current() {
    std::lock_guard lock(mutex);
    return latest;
  }
  // Runs on the bus thread, so the poster has to accept messages from a thread other than the
  // window's.
  void post(const std::vector<Message>& messages) {
    for (const Message& m : messages)
      setup.poster->postMessage(m.window, m.message, m.wParam, m.lParam);
  }
  void run();
  void sendChanges();

  // userdata is the Impl pointer given to sd_bus_add_object_vtable. The property entries use
  // offset 0, so their getters receive the same pointer as the methods; another offset would break
  // this cast.
  static Impl* of(void* userdata) { return static_cast<Impl*>(userdata); }

  // --- methods ---
  static int call(sd_bus_message* m, void* userdata, MprisCall what) {
    Impl* self = of(userdata);
    const NowPlaying now = self->current();
    // The reply leaves before the window acts: Quit ends the process.
    int r = sd_bus_reply_method_return(m, "");
    // sd-bus may only have queued the reply; the flush pushes it out before the message that could
    // end the process is posted.
    sd_bus_flush(sd_bus_message_get_bus(m));
    self->post(messagesForCall(what, now, self->setup.window));
    return r;
  }
  static int raise(sd_bus_message* m, void* u, sd_bus_error*) { return call(m, u, MprisCall::Raise); }
  static int quit(sd_bus_message* m, void* u, sd_bus_error*) { return call(m, u, MprisCall::Quit); }
  static int playPause(sd_bus_message* m, void* u, sd_bus_error*) {
    return call(m, u, MprisCall::PlayPause);
  }
  static int play(sd_bus_message* m, void* u, sd_bus_error*) { return call(m, u, MprisCall::Play); }
  static int pause(sd_bus_message* m, void* u, sd_bus_error*) { return call(m, u, MprisCall::Pause); }
  static int stopCall(sd_bus_message* m, void* u, sd_bus_error*) { return call(m, u, MprisCall::Stop); }
  static int next(sd_bus_message* m, void* u, sd_bus_error*) { return call(m, u, MprisCall::Next); }
  static int previous(sd_bus_message* m, void* u, sd_bus_error*) {
    return call(m, u, MprisCall::Previous);
  }
  // The pieces play through; there is nothing to seek or open.
  static int ignored(sd_bus_message* m, void*, sd_bus_error*) {
    // An empty success reply keeps clients from seeing an error; the CanSeek property tells them
    // beforehand that seeking is not offered.
    return sd_bus_reply_method_return(m, "");
  }

  // --- properties ---
  static int constString(sd_bus_message* reply, const char* value) {
    return sd_bus_message_append(reply, "s", value);
  }
  static int identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                      sd_bus_error*) {
    return constString(reply, "Lumivorten musicdisk");
  }
  static int desktopEntry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                          void* u, sd_bus_error*) {
    return constString(reply, of(u)->setup.desktopEntry.c_str());
  }
  static int yes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
  }
  static int no(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
  }
  static int noStrings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                       void*, sd_bus_error*) {
    // For an array the argument after the signature is the element count, so 0 sends an empty
    // list.
    return sd_bus_message_append(reply, "as", 0);
  }
  static int rateOne(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                     sd_bus_error*) {
    return sd_bus_message_append(reply, "d", 1.0);
  }
  static int status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                    void* u, sd_bus_error*) {
    return constString(reply, playbackStatus(of(u)->current()));
  }
  static int volumeGet(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                       void* u, sd_bus_error*) {
    const NowPlaying now = of(u)->current();
    // While muted, clients see 0 although the knob keeps its level: 65 reads as 0.65 unmuted and
    // as 0.0 muted.
    return sd_bus_message_append(reply, "d", now.muted ? 0.0 : now.volume / 100.0);
  }
  static int volumeSet(sd_bus*, const char*, const char*, const char*, sd_bus_message* value,
                       void* u, sd_bus_error*) {
    double v = 0;
    int r = sd_bus_message_read(value, "d", &v);
    if (r < 0) return r;
    Impl* self = of(u);
    // The new level is not stored here. Clients see it once the window has handled the keys and
    // published its state, and then as the step reached, not necessarily the value they wrote.
    self->post(messagesForVolume(v, self->current(), self->setup.window));
    return 1;
  }
  static int position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                      void* u, sd_bus_error*) {
    Impl* self = of(u);
    const NowPlaying now = self->current();
    double seconds = 0;
    // Channel 0 means no module, and calling an empty std::function would throw, so in both cases
    // the position stays 0.
    if (now.channel != 0 && self->setup.positionSeconds) seconds = self->setup.positionSeconds(now.channel);
    // The bus takes microseconds: 12.5 seconds go out as 12500000.
    return sd_bus_message_append(reply, "x", static_cast<std::int64_t>(seconds * 1e6));
  }
  static int metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                      void* u, sd_bus_error*) {
    Impl* self = of(u);
    const NowPlaying now = self->current();
    // The entries below go into this open dictionary; each successful path has to close it before
    // returning, or the reply is incomplete.
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r < 0) return r;
    // This check also guards the titles[now.track] access below, since track is -1 before any
    // piece.
    const bool known = now.started && now.track >= 0 &&
                       now.track < static_cast<int>(self->setup.titles.size());
    if (!known) {
      r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", kNoTrack);
      if (r < 0) return r;
      return sd_bus_message_close_container(reply);
    }
    // Counted from 1 like the track number: index 0 becomes ".../piece1". Object paths allow only
    // letters, digits and underscores between slashes, so a title could not be used here.
    const std::string id = "/net/lumivorten/musicdisk/piece" + std::to_string(now.track + 1);
    const char* title = self->setup.titles[now.track].c_str();
    r = sd_bus_message_append(reply, "{sv}{sv}{sv}{sv}{sv}", "mpris:trackid", "o", id.c_str(),
                              "xesam:title", "s", title, "xesam:album", "s", "Lumivorten musicdisk",
                              "xesam:artist", "as", 1, "Lumivorten", "xesam:trackNumber", "i",
                              now.track + 1);
    if (r < 0) return r;
    double length = 0;
    if (now.channel != 0 && self->setup.lengthSeconds) length = self->setup.lengthSeconds(now.channel);
    // An unknown length is left out instead of being reported as a piece of 0 seconds.
    if (length > 0) {
      r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x",
                                static_cast<std::int64_t>(length * 1e6));
      if (r < 0) return r;
    }
    if (!self->setup.artUrl.empty()) {
      r = sd_bus_message_append(reply, "{sv}", "mpris:artUrl", "s", self->setup.artUrl.c_str());
      if (r < 0) return r;
    }
    return sd_bus_message_close_container(reply);
  }
};

namespace {

constexpr std::uint64_t kConst = SD_BUS_VTABLE_PROPERTY_CONST;
// Clients may cache these values until a change is announced, so each property marked this way
// needs its name in sendChanges; otherwise they keep showing the old value.
constexpr std::uint64_t kEmits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
// The position moves all the time; players announce it only by Seeked.
constexpr std::uint64_t kQuiet = 0;
using I = MprisService::Impl;

// The signature strings have to match what the handlers append or read, because sd-bus checks the
// types only when a call arrives.
const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", I::raise, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", I::quit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", I::yes, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", I::yes, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", I::no, 0, kConst),
    SD_BUS_PROPERTY("Identity", "s", I::identity, 0, kConst),
    SD_BUS_PROPERTY("DesktopEntry", "s", I::desktopEntry, 0, kConst),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", I::noStrings, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", I::noStrings, 0, kConst),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", I::next, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", I::previous, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", I::pause, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", I::playPause, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", I::stopCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", I::play, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", I::ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", I::ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", I::ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", I::status, 0, kEmits),
    SD_BUS_PROPERTY("Rate", "d", I::rateOne, 0, kConst),
    SD_BUS_PROPERTY("MinimumRate", "d", I::rateOne, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", I::rateOne, 0, kConst),
    SD_BUS_PROPERTY("Metadata", "a{sv}", I::metadata, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", I::volumeGet, I::volumeSet, 0,
                             kEmits | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Position", "x", I::position, 0, kQuiet),
    SD_BUS_PROPERTY("CanGoNext", "b", I::yes, 0, kConst),
    SD_BUS_PROPERTY("CanGoPrevious", "b", I::yes, 0, kConst),
    SD_BUS_PROPERTY("CanPlay", "b", I::yes, 0, kConst),
    SD_BUS_PROPERTY("CanPause", "b", I::yes, 0, kConst),
    SD_BUS_PROPERTY("CanSeek", "b", I::no, 0, kConst),
    SD_BUS_PROPERTY("CanControl", "b", I::yes, 0, kConst),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Runs on the bus thread when no bus work is left. Several publishes since the last pass collapse
// into one signal, because only the latest snapshot is compared with sent.
void MprisService::Impl::sendChanges() {
  const NowPlaying now = current();
  if (now == sent) return;
  // The channel counts as a piece change because Metadata takes the length from it.
  const bool pieceChanged = now.track != sent.track || now.started != sent.started ||
                            now.channel != sent.channel;
  const bool statusChanged = playbackStatus(now) != playbackStatus(sent);
  const bool volumeChanged = now.volume != sent.volume || now.muted != sent.muted;
  sent = now;
  // The list must end with a null pointer: three names at most, plus the terminator. A fourth
  // property needs a larger array.
  const char* names[4] = {nullptr, nullptr, nullptr, nullptr};
  int n = 0;
  if (pieceChanged) names[n++] = "Metadata";
  if (statusChanged) names[n++] = "PlaybackStatus";
  if (volumeChanged) names[n++] = "Volume";
  // A snapshot can differ without any visible change, for example when paused flips before a piece
  // has started: the status stays "Stopped".
  if (n == 0) return;
  // Only names are passed; sd-bus calls the getters for the values. They read the latest snapshot
  // again, so a newer state may already go out here, and the next pass announces it once more.
  sd_bus_emit_properties_changed_strv(bus, kObjectPath, kPlayerInterface, const_cast<char**>(names));
}

void MprisService::Impl::run() {
  if (sd_bus_open_user(&bus) < 0) {
    bus = nullptr;
    return;
  }
  // The initial state is the baseline, so it is not announced; clients read it through the
  // properties.
  sent = current();
  sd_bus_slot* rootSlot = nullptr;
  sd_bus_slot* playerSlot = nullptr;
  // The name is requested last, so the object can already answer when clients see the player
  // appear. With flags 0 the request fails if the name is taken, so a second running copy stays
  // off the bus. The chain stops at the first failure, leaving later slots null, which the unref
  // calls accept.
  const bool ready =
      sd_bus_add_object_vtable(bus, &rootSlot, kObjectPath, kRootInterface, kRootVtable, this) >= 0 &&
      sd_bus_add_object_vtable(bus, &playerSlot, kObjectPath, kPlayerInterface, kPlayerVtable, this) >= 0 &&
      sd_bus_request_name(bus, kBusName, 0) >= 0;
  named = ready;
  while (ready && !stopping) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    // A positive result means sd-bus made progress and may hold more messages already read from
    // the socket. Polling now could sleep on them, so the loop drains everything first.
    if (r > 0) continue;
    sendChanges();
    sd_bus_flush(bus);
    pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                     {wakeFd, POLLIN, 0}};
    std::uint64_t until = 0;
    int timeoutMs = -1;
    if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
      // An absolute CLOCK_MONOTONIC time in microseconds.
      timespec ts{};
      clock_gettime(CLOCK_MONOTONIC, &ts);
      const std::uint64_t now = static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
                                static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
      // Rounded up to whole milliseconds: 1500 microseconds left give 2. Rounding down would turn
      // the last fraction into 0 and make the loop spin until the deadline.
      timeoutMs = until <= now ? 0 : static_cast<int>((until - now + 999) / 1000);
    }
    // poll skips negative descriptors, so without this check a lost connection would leave the
    // thread waiting on wakeFd alone.
    if (fds[0].fd < 0) break;
    if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      // One read sets the counter back to 0 however many writes came before. If it were left set,
      // poll would return at once on every pass.
      if (read(wakeFd, &count, sizeof count) < 0) {
        // Nothing to do: the counter is read again on the next wake.
      }
    }
  }
  // The slots hold references to the bus, so they are released first; the final call still flushes
  // what is queued, then closes the connection.
  sd_bus_slot_unref(playerSlot);
  sd_bus_slot_unref(rootSlot);
  sd_bus_flush_close_unref(bus);
  bus = nullptr;
  named = false;
}

MprisService::MprisService() : impl_(std::make_unique<Impl>()) {}

// A std::thread destroyed while joinable ends the program, so the thread is joined here if the
// owner did not call stop.
MprisService::~MprisService() { stop(); }

bool MprisService::start(MprisSetup setup, const NowPlaying& initial) {
  if (impl_->thread.joinable() || setup.poster == nullptr) return false;
  // Everything run reads is set before the thread is created, which is why latest is written here
  // without the lock. Resetting stopping allows a new start after stop.
  impl_->setup = std::move(setup);
  impl_->latest = initial;
  impl_->stopping = false;
  // Non-blocking, so neither the window thread's write nor the bus thread's read can stall.
  impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->wakeFd < 0) return false;
  impl_->thread = std::thread([this] { impl_->run(); });
  return true;
}

void MprisService::publish(const NowPlaying& now) {
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    // An unchanged state causes no wake-up, so this can be called after every handled message.
    if (impl_->latest == now) return;
    impl_->latest = now;
  }
  const std::uint64_t one = 1;
  // Written after the snapshot is stored and the lock released, so the woken thread finds the new
  // state and does not wait for the mutex.
  if (write(impl_->wakeFd, &one, sizeof one) < 0) {
    // The counter is full only when the bus thread is far behind; it wakes anyway.
  }
}

void MprisService::stop() {
  if (!impl_->thread.joinable()) return;
  // Set before the wake-up, so the loop sees it when poll returns. This must not be called on the
  // bus thread, which would then be joining itself.
  impl_->stopping = true;
  const std::uint64_t one = 1;
  if (write(impl_->wakeFd, &one, sizeof one) < 0) {
    // See publish.
  }
  impl_->thread.join();
  // Closed only after the join, because the bus thread polls this descriptor until it ends.
  close(impl_->wakeFd);
  impl_->wakeFd = -1;
}

bool MprisService::onBus() const { return impl_->named; }

#else  // without sd-bus the player stays off the bus

// The unique_ptr needs a complete type where the destructor is defined, so an empty one stands
// here. impl_ stays null, and none of the methods below touch it.
struct MprisService::Impl {};
MprisService::MprisService() = default;
MprisService::~MprisService() = default;
bool MprisService::start(MprisSetup, const NowPlaying&) { return true; }
void MprisService::publish(const NowPlaying&) {}
void MprisService::stop() {}
bool MprisService::onBus() const { return false; }

#endif

}  // namespace lumi::platform
