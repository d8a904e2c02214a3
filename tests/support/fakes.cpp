/*
 * Stands in for the platform and the audio library with state that tests can read and change
 * directly. Time moves only when sleepMs runs or a test changes the clock. Posted messages and due
 * timer ticks wait in one queue until they are taken out, and dispatchMessage hands them to the
 * program's real windowProc. Volume slides are worked out from the platform fake's clock when
 * asked for, so that fake must outlive the audio one. Each fake keeps its own call log, so the
 * order between the two is not recorded.
 */
#include "tests/support/fakes.h"

#include <algorithm>

#include "app/music_disk.h"

namespace lumi::testing {

namespace {
std::string str(std::uintptr_t v) { return std::to_string(v); }
// Only the addresses matter: loadCursor gives them out as handles and cursorShape compares against
// them.
const int kCursorTokens[3] = {1, 2, 3};
}  // namespace

// Moves the clock by the full amount without waiting, so a loop that sleeps until a time is
// reached ends at once in real time.
void FakePlatform::sleepMs(std::uint32_t ms) {
  calls.push_back("sleep " + str(ms));
  now += ms;
  sleptMs += ms;
}

bool FakePlatform::postMessage(WindowHandle w, std::uint32_t m, WParam wp, LParam lp) {
  queue.push_back(Message{w, m, wp, lp});
  return true;
}

bool FakePlatform::getMessage(Message& out) {
  // An empty queue gives false rather than blocking, so a loop built on this call ends when the
  // messages run out.
  if (queue.empty()) return false;
  out = queue.front();
  queue.pop_front();
  return true;
}

bool FakePlatform::peekWindowMessage(WindowHandle w, Message& out) {
  // Takes the oldest message for this window and leaves messages for other windows in their order.
  auto it = std::find_if(queue.begin(), queue.end(), [&](const Message& m) { return m.window == w; });
  if (it == queue.end()) return false;
  out = *it;
  queue.erase(it);
  return true;
}

void FakePlatform::postDueTimers() {
  for (auto& [id, due] : timerDue) {
    // The signed difference stays right when the 32-bit clock wraps. With due at 100400, a clock
    // of 100399 gives -1 and is skipped, while 100400 gives 0 and ticks.
    if (static_cast<std::int32_t>(now - due) < 0) continue;
    const bool waiting = std::any_of(queue.begin(), queue.end(), [id = id](const Message& m) {
      return m.message == WM_TIMER && m.wParam == id;
    });
    if (!waiting) queue.push_back(Message{window, WM_TIMER, id, 0});
    // The next tick counts from now, not from the missed time. A 400 ms timer due at 100400 and
    // checked at 101300 posts one tick and is next due at 101700.
    due = now + timers[id];
  }
}

LResult FakePlatform::dispatchMessage(const Message& msg) {
  return windowProc(msg.window, msg.message, msg.wParam, msg.lParam);
}

LResult FakePlatform::defaultWindowProc(WindowHandle, std::uint32_t m, WParam, LParam) {
  calls.push_back("default " + str(m));
  return 0;
}

// Setting an id that is already running replaces its period and starts the wait again from the
// present time.
std::uintptr_t FakePlatform::setTimer(WindowHandle, std::uintptr_t id, std::uint32_t periodMs) {
  calls.push_back("setTimer " + str(id) + " " + str(periodMs));
  timers[id] = periodMs;
  timerDue[id] = now + periodMs;
  return id;
}

bool FakePlatform::killTimer(WindowHandle, std::uintptr_t id) {
  calls.push_back("killTimer " + str(id));
  bool existed = timers.erase(id) > 0;
  timerDue.erase(id);
  // A waiting tick of a killed timer is dropped.
  std::erase_if(queue, [&](const Message& m) { return m.message == WM_TIMER && m.wParam == id; });
  return existed;
}

CursorHandle FakePlatform::loadCursor(CursorShape shape) {
  return &kCursorTokens[static_cast<int>(shape)];
}

void FakePlatform::setCursor(CursorHandle c) {
  cursor = c;
  ++cursorSets;
}

// A cursor that was never set also reads as Arrow.
CursorShape FakePlatform::cursorShape() const {
  if (cursor == &kCursorTokens[1]) return CursorShape::Hand;
  if (cursor == &kCursorTokens[2]) return CursorShape::SizeNS;
  return CursorShape::Arrow;
}

void FakePlatform::trackMouseLeave(WindowHandle) { calls.push_back("trackMouseLeave"); }

void FakePlatform::showMessageBox(const char* text) {
  calls.push_back(std::string("messageBox ") + text);
  messageBoxes.emplace_back(text);
}

void FakePlatform::openUrl(const char* url) {
  calls.push_back(std::string("openUrl ") + url);
  openedUrls.emplace_back(url);
}

void FakePlatform::exitProcess(int code) {
  calls.push_back("exit " + std::to_string(code));
  // The function may not return, so the exception is the only way back to the test.
  throw ProcessExit(code);
}

bool FakePlatform::openNativePresenter(const char* title, int w, int h, WindowProc, std::uint32_t style,
                                       WindowHandle* out) {
  calls.push_back(std::string("openNative ") + title + " " + std::to_string(w) + "x" +
                  std::to_string(h) + " " + str(style));
  // A failed open leaves the caller's window variable untouched.
  if (!nativeOpens) return false;
  *out = window;
  return true;
}

bool FakePlatform::presentNative(const std::uint32_t*) {
  ++presents;
  calls.push_back("present");
  return true;
}

void FakePlatform::repaintNative() { calls.push_back("repaint"); }
void FakePlatform::closeNativePresenter() { calls.push_back("closeNative"); }

bool FakePlatform::openCompatPresenter(const char* title, int w, int h, WindowProc, std::uint32_t style,
                                       WindowHandle* out) {
  calls.push_back(std::string("openCompat ") + title + " " + std::to_string(w) + "x" +
                  std::to_string(h) + " " + str(style));
  *out = window;
  return true;
}

bool FakePlatform::presentCompat(const std::uint32_t*) {
  ++presents;
  // Logged with the same word as presentNative, so a test can count frames without knowing which
  // presenter is active.
  calls.push_back("present");
  return true;
}

void FakePlatform::paintCompat() { calls.push_back("paintCompat"); }
void FakePlatform::closeCompatPresenter() { calls.push_back("closeCompat"); }

int FakePlatform::queued(std::uint32_t message) const {
  return static_cast<int>(
      std::count_if(queue.begin(), queue.end(), [&](const Message& m) { return m.message == message; }));
}

bool FakePlatform::hasCall(const std::string& prefix) const { return countCalls(prefix) > 0; }

int FakePlatform::countCalls(const std::string& prefix) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    // Matches at the start only. A prefix without a closing space can catch more than one id:
    // "setTimer 1" also matches "setTimer 10 50".
    return c.rfind(prefix, 0) == 0;
  }));
}

// --- audio -------------------------------------------------------------------

std::uint32_t FakeAudio::version() { return reportedVersion; }

int FakeAudio::init(int device, int rate, std::uint32_t flags, WindowHandle) {
  calls.push_back("init " + std::to_string(device) + " " + std::to_string(rate) + " " + str(flags));
  // Only the default device can be made to fail; any other device number succeeds.
  return device == kDefaultDevice ? (defaultDeviceWorks ? 1 : 0) : 1;
}

int FakeAudio::setConfig(int option, int value) {
  calls.push_back("setConfig " + std::to_string(option) + " " + std::to_string(value));
  if (option == kConfigMusicVolume) musicVolume = value;
  return 1;
}

AudioHandle FakeAudio::loadModule(std::uint32_t source, const void* data, std::uint32_t offset,
                                  std::uint32_t length, std::uint32_t flags, int) {
  calls.push_back("load " + str(source) + " " + str(offset) + " " + str(length) + " " + str(flags));
  // Missing or empty data gives handle 0. Real handles count up from 1 and are not reused after a
  // free, so 0 always means failure.
  if (!data || length == 0) return lastLoaded = 0;
  Channel c;
  c.length = length;
  const auto* b = static_cast<const std::uint8_t*>(data);
  c.bytes.assign(b, b + length);
  AudioHandle h = nextHandle++;
  channels[h] = c;
  return lastLoaded = h;
}

// Brings a running slide up to date before answering. For a slide from 100 to 0 over 400 ms, 100
// ms in gives 100 - 25 = 75, and from 400 ms on it is 0 and the slide is marked finished. An
// unknown handle gives -1.
int FakeAudio::channelVolume(AudioHandle h) {
  auto it = channels.find(h);
  if (it == channels.end()) return -1;
  Channel& c = it->second;
  if (c.sliding) {
    std::uint32_t t = platform.now - c.slideStart;
    if (t >= c.slideMs) {
      c.volume = c.slideTo;
      c.sliding = false;
    } else {
      c.volume = c.slideFrom + static_cast<int>((c.slideTo - c.slideFrom) * static_cast<double>(t) / c.slideMs);
    }
  }
  return c.volume;
}

int FakeAudio::setAttributes(AudioHandle h, int frequency, int volume, int pan) {
  calls.push_back("setAttributes " + str(h) + " " + std::to_string(frequency) + " " +
                  std::to_string(volume) + " " + std::to_string(pan));
  auto it = channels.find(h);
  if (it == channels.end()) return 0;
  // A negative volume changes neither the volume nor a running slide. Any other value ends the
  // slide, which would otherwise overwrite it at the next reading.
  if (volume >= 0) {
    it->second.volume = volume;
    it->second.sliding = false;
  }
  return 1;
}

int FakeAudio::slideAttributes(AudioHandle h, int frequency, int volume, int pan, std::uint32_t ms) {
  calls.push_back("slide " + str(h) + " " + std::to_string(frequency) + " " +
                  std::to_string(volume) + " " + std::to_string(pan) + " " + str(ms));
  auto it = channels.find(h);
  if (it == channels.end()) return 0;
  Channel& c = it->second;
  // Must come before the new start and length are stored, because it still reads the old slide. A
  // new slide begun halfway through one from 100 to 0 starts at 50.
  c.slideFrom = channelVolume(h);
  // A negative target is treated as silence.
  c.slideTo = volume < 0 ? 0 : volume;
  c.slideStart = platform.now;
  c.slideMs = ms;
  c.sliding = ms > 0;
  if (!c.sliding) c.volume = c.slideTo;
  return 1;
}

int FakeAudio::isSliding(AudioHandle h) {
  if (channels.find(h) == channels.end()) return 0;
  // Called for its side effect: it clears the sliding flag once the time is up. A loop that polls
  // and sleeps therefore ends, as sleepMs moves the same clock.
  channelVolume(h);
  return channels[h].sliding ? 1 : 0;
}

int FakeAudio::play(AudioHandle h, int restart) {
  calls.push_back("play " + str(h) + " " + std::to_string(restart));
  auto it = channels.find(h);
  if (it == channels.end()) return 0;
  it->second.playing = true;
  return 1;
}

std::uint32_t FakeAudio::setSync(AudioHandle h, std::uint32_t type, std::uint64_t, std::uint32_t message,
                                 std::uint32_t) {
  calls.push_back("sync " + str(h) + " " + str(type) + " " + str(message));
  auto it = channels.find(h);
  if (it == channels.end()) return 0;
  // Only notes that the end report was requested. Nothing here posts the message, so a test has to
  // deliver it itself.
  it->second.endArmed = true;
  return 1;
}

int FakeAudio::freeModule(AudioHandle h) {
  calls.push_back("free " + str(h));
  // Freeing the same handle twice gives 1, then 0.
  return channels.erase(h) > 0 ? 1 : 0;
}

int FakeAudio::pause() {
  calls.push_back("pause");
  // Pausing sets only this flag; slides go on with the clock.
  outputPaused = true;
  return 1;
}

int FakeAudio::start() {
  calls.push_back("start");
  outputPaused = false;
  return 1;
}

int FakeAudio::free() {
  calls.push_back("freeLibrary");
  return 1;
}

bool FakeAudio::hasCall(const std::string& prefix) const { return countCalls(prefix) > 0; }

// The prefix "free" counts both freeModule and the library's own free, which logs "freeLibrary";
// "free " with a space counts modules only.
int FakeAudio::countCalls(const std::string& prefix) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    return c.rfind(prefix, 0) == 0;
  }));
}

}  // namespace lumi::testing
