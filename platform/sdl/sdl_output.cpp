/*
 * Opens SDL's default playback device and lets its callback pull samples from the mixer. Opening
 * starts the audio subsystem, checks which driver SDL settled on, then opens and unpauses the
 * device. A failure after the subsystem has started shuts it down again and leaves the reason in
 * failure_. A nonzero device_ marks the output as open, and closing undoes both steps.
 */
#include "platform/sdl/sdl_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "audio/backend/module_mixer.h"
#include "audio/sound_settings.h"

namespace lumi::audio {

namespace {

// Sound drivers (ALSA, JACK) print their complaints about a missing card
// straight to stderr. While the device is probed, stderr points to
// /dev/null; it is restored right after.
class QuietStderr {
 public:
  QuietStderr() {
    // Text buffered so far must leave before the descriptor changes, or it would end up in
    // /dev/null.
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

// SDL calls this on its own audio thread, with len in bytes: 4096 bytes of float stereo are 4096 /
// (4 * 2) = 512 frames.
void audioCallback(void* user, Uint8* stream, int len) {
  auto* mixer = static_cast<ModuleMixer*>(user);
  const auto frames = static_cast<std::size_t>(len) / (sizeof(float) * sound::kChannels);
  mixer->render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

// For "disk" with the request "alsa,disk", the first pass compares "alsa" and drops five
// characters, the second matches. Spaces are not trimmed, so "alsa, disk" does not match.
bool SdlOutput::driverAllowed(const char* name, const char* requested) {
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
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // not end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The device keeps a pointer to the mixer, so the mixer must live until close().
bool SdlOutput::open(ModuleMixer& mixer) {
  if (device_ != 0) return false;
  failure_.clear();
  // Lasts until open() returns, so it silences the whole process's stderr during the device
  // opening too.
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    failure_ = std::string("no sound driver started: ") + SDL_GetError();
    return false;
  }
  const char* name = SDL_GetCurrentAudioDriver();
  if (!driverAllowed(name, SDL_GetHint(SDL_HINT_AUDIODRIVER))) {
    failure_ = std::string("no sound device, only SDL's \"") + (name ? name : "") + "\" driver";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = sound::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = sound::kChannels;
  want.samples = static_cast<Uint16>(sound::kDeviceBufferFrames);
  want.callback = audioCallback;
  want.userdata = &mixer;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the hardware wants, so the
  // callback always sees 44.1 kHz float stereo in kDeviceBufferFrames pieces.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    failure_ = std::string("the ") + (name ? name : "") + " sound device would not open: " + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = id;
  driver_ = name ? name : "";
  // SDL opens devices paused; the callbacks start here.
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void SdlOutput::close() {
  // Makes a repeated close harmless, and keeps SDL_QuitSubSystem paired with a successful open.
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  driver_.clear();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace lumi::audio
