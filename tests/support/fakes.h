#pragma once
// Recording fakes of the platform and the audio library: a clock the test
// moves by hand, a message queue the test drains, and a log of every call.
#include <cstdint>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/platform_api.h"
#include "audio/audio_api.h"

namespace lumi::testing {

// Thrown by FakePlatform::exitProcess so a test can see the exit.
struct ProcessExit : std::runtime_error {
  explicit ProcessExit(int c) : std::runtime_error("process exit"), code(c) {}
  int code;
};

class FakePlatform : public Platform {
 public:
  // Every call, in order, as short text ("present", "setTimer 1 400", ...).
  std::vector<std::string> calls;
  std::deque<Message> queue;
  std::uint32_t now = 100000;
  std::map<std::uintptr_t, std::uint32_t> timers;  // running timers: id -> period
  std::map<std::uintptr_t, std::uint32_t> timerDue;  // when each one ticks next
  CursorHandle cursor = nullptr;
  int presents = 0;
  int cursorSets = 0;
  std::vector<std::string> openedUrls;
  std::vector<std::string> messageBoxes;
  bool nativeOpens = true;  // whether openNativePresenter succeeds
  WindowHandle window = reinterpret_cast<WindowHandle>(0x1234);
  // Called at each sleepMs, e.g. to advance other fakes with the clock.
  std::uint32_t sleptMs = 0;

  // The animation pacing the core sees; 0 (no pacing) unless a test sets it.
  std::uint32_t frameInterval = 0;

  std::uint32_t timeMs() override { return now; }
  std::uint32_t frameIntervalMs() override { return frameInterval; }
  void sleepMs(std::uint32_t ms) override;
  bool postMessage(WindowHandle w, std::uint32_t m, WParam wp, LParam lp) override;
  bool getMessage(Message& out) override;
  bool peekWindowMessage(WindowHandle w, Message& out) override;
  LResult dispatchMessage(const Message& msg) override;
  LResult defaultWindowProc(WindowHandle, std::uint32_t m, WParam, LParam) override;
  std::uintptr_t setTimer(WindowHandle, std::uintptr_t id, std::uint32_t periodMs) override;
  bool killTimer(WindowHandle, std::uintptr_t id) override;
  CursorHandle loadCursor(CursorShape shape) override;
  void setCursor(CursorHandle c) override;
  void trackMouseLeave(WindowHandle) override;
  void showMessageBox(const char* text) override;
  void openUrl(const char* url) override;
  [[noreturn]] void exitProcess(int code) override;
  bool openNativePresenter(const char* title, int w, int h, WindowProc proc, std::uint32_t style,
                           WindowHandle* out) override;
  bool presentNative(const std::uint32_t* pixels) override;
  void repaintNative() override;
  void closeNativePresenter() override;
  bool openCompatPresenter(const char* title, int w, int h, WindowProc proc, std::uint32_t style,
                           WindowHandle* out) override;
  bool presentCompat(const std::uint32_t* pixels) override;
  void paintCompat() override;
  void closeCompatPresenter() override;

  // Posts one WM_TIMER for each running timer whose period has passed on the
  // clock (ticks that fell due meanwhile merge into one, as on Windows).
  void postDueTimers();
  // How many messages of this number wait in the queue.
  int queued(std::uint32_t message) const;
  // The cursor shape last set, from the handles loadCursor gave out.
  CursorShape cursorShape() const;
  bool hasCall(const std::string& prefix) const;
  int countCalls(const std::string& prefix) const;
};

// The audio library as the program sees it: handles, volumes, slides on the
// fake clock, pause state and the armed end report.
class FakeAudio : public AudioLibrary {
 public:
  struct Channel {
    int volume = 100;
    int slideFrom = 0, slideTo = 0;
    std::uint32_t slideStart = 0, slideMs = 0;
    bool sliding = false;
    bool playing = false;
    bool endArmed = false;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> bytes;
  };
  explicit FakeAudio(FakePlatform& p) : platform(p) {}
  FakePlatform& platform;
  std::vector<std::string> calls;
  std::map<AudioHandle, Channel> channels;  // live channels
  AudioHandle nextHandle = 1;
  std::uint32_t reportedVersion = kAudioLibraryVersion;
  bool defaultDeviceWorks = true;
  int musicVolume = -1;  // last global music volume set
  bool outputPaused = false;
  AudioHandle lastLoaded = 0;

  std::uint32_t version() override;
  int init(int device, int rate, std::uint32_t flags, WindowHandle endWindow) override;
  int setConfig(int option, int value) override;
  AudioHandle loadModule(std::uint32_t source, const void* data, std::uint32_t offset,
                         std::uint32_t length, std::uint32_t flags, int frequency) override;
  int setAttributes(AudioHandle h, int frequency, int volume, int pan) override;
  int slideAttributes(AudioHandle h, int frequency, int volume, int pan, std::uint32_t ms) override;
  int isSliding(AudioHandle h) override;
  int play(AudioHandle h, int restart) override;
  std::uint32_t setSync(AudioHandle h, std::uint32_t type, std::uint64_t param,
                        std::uint32_t message, std::uint32_t user) override;
  int freeModule(AudioHandle h) override;
  int pause() override;
  int start() override;
  int free() override;

  // The channel's volume now, following a running slide on the fake clock.
  int channelVolume(AudioHandle h);
  bool hasCall(const std::string& prefix) const;
  int countCalls(const std::string& prefix) const;
};

}  // namespace lumi::testing
