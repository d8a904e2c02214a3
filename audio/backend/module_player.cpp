#include "audio/backend/module_player.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "audio/sound_settings.h"

namespace lumi::audio {

namespace {

// Sound drivers (ALSA, JACK) print their complaints about a missing card
// straight to stderr. While the device is probed, stderr points to
// /dev/null; it is restored right after.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void audioCallback(void* user, Uint8* stream, int len) {
  auto* mixer = static_cast<ModuleMixer*>(user);
  const auto frames = static_cast<std::size_t>(len) / (sizeof(float) * sound::kChannels);
  mixer->render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

ModulePlayer::ModulePlayer(MessagePoster& poster, ClockUs clock)
    : mixer_(poster, std::move(clock)) {}

ModulePlayer::~ModulePlayer() { free(); }

std::uint32_t ModulePlayer::version() { return kAudioLibraryVersion; }

bool ModulePlayer::driverAllowed(const char* name, const char* requested) {
  if (name == nullptr) return false;
  const std::string_view driver(name);
  if (!equalsIgnoreCase(driver, "dummy") && !equalsIgnoreCase(driver, "disk")) return true;
  if (requested == nullptr) return false;
  // SDL_AUDIODRIVER may hold a comma-separated list.
  std::string_view list(requested);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (equalsIgnoreCase(item, driver)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

bool ModulePlayer::openDevice() {
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  const char* name = SDL_GetCurrentAudioDriver();
  if (!driverAllowed(name, SDL_GetHint(SDL_HINT_AUDIODRIVER))) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = sound::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = sound::kChannels;
  want.samples = static_cast<Uint16>(sound::kDeviceBufferFrames);
  want.callback = audioCallback;
  want.userdata = &mixer_;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the hardware wants, so the
  // callback always sees 44.1 kHz float stereo in kDeviceBufferFrames pieces.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = id;
  driver_ = name ? name : "";
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void ModulePlayer::startNoSound() {
  {
    std::lock_guard lock(noSoundMutex_);
    noSoundStop_ = false;
  }
  noSoundThread_ = std::thread([this] { noSoundLoop(); });
}

void ModulePlayer::stopNoSound() {
  {
    std::lock_guard lock(noSoundMutex_);
    noSoundStop_ = true;
  }
  noSoundWake_.notify_all();
  if (noSoundThread_.joinable()) noSoundThread_.join();
}

// Consumes the mix at the pace a sound card would: one device buffer per
// buffer time. When the thread falls far behind (a stalled machine), it
// resumes from now instead of rushing to catch up.
void ModulePlayer::noSoundLoop() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(double(sound::kDeviceBufferFrames) / sound::kSampleRate));
  std::vector<float> sink(static_cast<std::size_t>(sound::kDeviceBufferFrames) * sound::kChannels);
  auto next = Clock::now();
  std::unique_lock lock(noSoundMutex_);
  while (!noSoundStop_) {
    lock.unlock();
    mixer_.render(sink.data(), static_cast<std::size_t>(sound::kDeviceBufferFrames));
    lock.lock();
    next += period;
    const auto now = Clock::now();
    if (now - next > 8 * period) next = now;
    noSoundWake_.wait_until(lock, next, [this] { return noSoundStop_; });
  }
}

int ModulePlayer::init(int device, int /*rate*/, std::uint32_t /*flags*/, WindowHandle endWindow) {
  if (output_ != Output::None) return 0;
  if (device != kDefaultDevice && device != kNoSoundDevice) return 0;
  mixer_.setEndWindow(endWindow);
  mixer_.setPaused(false);
  if (device == kDefaultDevice) {
    if (!openDevice()) return 0;
    output_ = Output::Device;
  } else {
    startNoSound();
    output_ = Output::NoSound;
  }
  return 1;
}

int ModulePlayer::setConfig(int option, int value) {
  if (option != kConfigMusicVolume) return 0;
  mixer_.setGlobalVolume(value);
  return 1;
}

AudioHandle ModulePlayer::loadModule(std::uint32_t source, const void* data, std::uint32_t offset,
                                     std::uint32_t length, std::uint32_t /*flags*/,
                                     int /*frequency*/) {
  if (source != kLoadFromMemory || data == nullptr || length == 0) return 0;
  return mixer_.load(static_cast<const std::uint8_t*>(data) + offset, length);
}

// Frequency and pan changes are not supported: the program only ever passes
// "keep" for both. A volume of -1 keeps the volume.
int ModulePlayer::setAttributes(AudioHandle handle, int /*frequency*/, int volume, int /*pan*/) {
  if (!mixer_.isLoaded(handle)) return 0;
  if (volume != kKeepVolume) mixer_.setVolume(handle, volume);
  return 1;
}

int ModulePlayer::slideAttributes(AudioHandle handle, int /*frequency*/, int volume, int /*pan*/,
                                  std::uint32_t ms) {
  if (!mixer_.isLoaded(handle)) return 0;
  if (volume != kKeepVolume) mixer_.slideVolume(handle, volume, ms);
  return 1;
}

int ModulePlayer::isSliding(AudioHandle handle) { return mixer_.isSliding(handle) ? 1 : 0; }

int ModulePlayer::play(AudioHandle handle, int /*restart*/) { return mixer_.play(handle) ? 1 : 0; }

std::uint32_t ModulePlayer::setSync(AudioHandle handle, std::uint32_t type,
                                    std::uint64_t /*param*/, std::uint32_t message,
                                    std::uint32_t user) {
  if (type != kSyncEnd) return 0;
  return mixer_.armEndReport(handle, message, user);
}

int ModulePlayer::freeModule(AudioHandle handle) { return mixer_.free(handle) ? 1 : 0; }

int ModulePlayer::pause() {
  if (output_ == Output::None) return 0;
  mixer_.setPaused(true);
  return 1;
}

int ModulePlayer::start() {
  if (output_ == Output::None) return 0;
  mixer_.setPaused(false);
  return 1;
}

int ModulePlayer::free() {
  const Output was = output_;
  if (was == Output::Device) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    driver_.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else if (was == Output::NoSound) {
    stopNoSound();
  }
  output_ = Output::None;
  mixer_.freeAll();
  return was == Output::None ? 0 : 1;
}

}  // namespace lumi::audio
