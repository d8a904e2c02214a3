#pragma once
// The audio library the musicdisk plays through: thirteen calls, with the
// arguments the program passes and the results it relies on. The libopenmpt
// and SDL2 implementation lives in audio/backend/; tests use fakes.
#include <cstdint>

#include "app/platform_api.h"

namespace lumi {

using AudioHandle = std::uint32_t;  // 0 = none; never reused within a run

inline constexpr std::uint32_t kAudioLibraryVersion = 0x00020002;
inline constexpr int kDefaultDevice = -1;
inline constexpr int kNoSoundDevice = 0;
inline constexpr int kConfigMusicVolume = 6;        // global music volume, 0..100
inline constexpr std::uint32_t kLoadFromMemory = 1;
inline constexpr std::uint32_t kModuleLoadFlags = 0x20a00;
inline constexpr std::uint32_t kSyncEnd = 0xa0000002;  // end of module, once
inline constexpr int kKeepFrequency = -1;
inline constexpr int kKeepVolume = -1;
inline constexpr int kFadeToStop = -2;  // slide to 0, then stop the channel
inline constexpr int kKeepPan = -101;

class AudioLibrary {
 public:
  virtual ~AudioLibrary() = default;

  virtual std::uint32_t version() = 0;
  // Opens output. device -1 = default device, 0 = no sound (modules still
  // advance in real time and report their end). endWindow receives
  // moduleEndMessage. Returns 1 on success, 0 on failure.
  virtual int init(int device, int rate, std::uint32_t flags, WindowHandle endWindow) = 0;
  // option 6 = global music volume 0..100, applied at once.
  virtual int setConfig(int option, int value) = 0;
  // Parses the whole module (MOD or MO3) from memory; the caller frees its
  // buffer right after. Returns a handle, or 0 when the bytes are no module.
  virtual AudioHandle loadModule(std::uint32_t source, const void* data, std::uint32_t offset,
                                 std::uint32_t length, std::uint32_t flags, int frequency) = 0;
  // Channel volume 0..100; -1 / -101 leave frequency / pan unchanged.
  virtual int setAttributes(AudioHandle handle, int frequency, int volume, int pan) = 0;
  // Slides the channel volume to the target over ms of wall-clock time;
  // volume -2 slides to 0 and stops the channel.
  virtual int slideAttributes(AudioHandle handle, int frequency, int volume, int pan,
                              std::uint32_t ms) = 0;
  // Non-zero while a slide's time runs (also while output is paused); 0 for
  // 0 or a freed handle.
  virtual int isSliding(AudioHandle handle) = 0;
  // Starts the module from its beginning.
  virtual int play(AudioHandle handle, int restart) = 0;
  // type 0xa0000002: at the module's end, post `message` once to the window
  // given to init.
  virtual std::uint32_t setSync(AudioHandle handle, std::uint32_t type, std::uint64_t param,
                                std::uint32_t message, std::uint32_t user) = 0;
  virtual int freeModule(AudioHandle handle) = 0;
  virtual int pause() = 0;  // stop all output, positions kept
  virtual int start() = 0;  // resume all output
  virtual int free() = 0;   // close output; at exit
};

}  // namespace lumi
