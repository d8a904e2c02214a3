#pragma once
// The Windows sound output: the default waveOut device (the wave mapper),
// fed by a thread of its own with buffers of kDeviceBufferFrames frames,
// float samples where the device takes them, else 16-bit.
//
// For tests, LUMI_AUDIO_FILE=<path> sends the sound to that file instead of
// a device: raw interleaved stereo float samples at 44.1 kHz, written at the
// pace a sound card would take them (as SDL's disk driver does on Linux).
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "audio/backend/module_player.h"
#include "audio/backend/sound_output.h"
#include "platform/win32/win32_headers.h"

#include <mmsystem.h>

namespace lumi::win32 {

class WaveOutput final : public audio::SoundOutput {
 public:
  WaveOutput() = default;
  ~WaveOutput() override { close(); }
  WaveOutput(const WaveOutput&) = delete;
  WaveOutput& operator=(const WaveOutput&) = delete;

  bool open(audio::ModuleMixer& mixer) override;
  void close() override;
  const std::string& name() const override { return name_; }

 private:
  static constexpr int kBufferCount = 4;

  bool openDevice(audio::ModuleMixer& mixer, bool floatSamples);
  bool openFile(audio::ModuleMixer& mixer, const char* path);
  void deviceLoop(audio::ModuleMixer& mixer);
  void fileLoop(audio::ModuleMixer& mixer, std::FILE* file);
  // Fills one buffer from the mixer and queues it on the device.
  void queueBuffer(audio::ModuleMixer& mixer, int index);

  std::string name_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  HWAVEOUT device_ = nullptr;
  HANDLE bufferDone_ = nullptr;
  bool floatSamples_ = true;
  std::vector<std::uint8_t> memory_[kBufferCount];
  WAVEHDR headers_[kBufferCount]{};
  std::FILE* file_ = nullptr;
};

namespace detail {
struct WaveOutputHolder {
  WaveOutput waveOutput;
};
}  // namespace detail

// The audio library of the Windows program: the shared player on waveOut.
class WaveModulePlayer : private detail::WaveOutputHolder, public audio::ModulePlayer {
 public:
  explicit WaveModulePlayer(MessagePoster& poster)
      : audio::ModulePlayer(poster, waveOutput) {}
};

}  // namespace lumi::win32
