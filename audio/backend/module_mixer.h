#pragma once
// The mixing core of the audio layer: it owns the loaded modules, renders the
// playing ones into an interleaved stereo buffer with their channel volume,
// volume slides, the global music volume and pause applied, and sends each
// module's end report once. It knows nothing about output devices: the SDL
// callback and the no-sound thread both just call render(), and tests call it
// directly with an injected clock.
//
// Thread safety: every public call may come from any thread. One mutex guards
// all state; end reports are posted after it is released.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/platform_api.h"
#include "audio/audio_api.h"
#include "audio/sound_settings.h"

namespace openmpt {
class module;
}

namespace lumi::audio {

// Monotonic wall clock in microseconds.
using ClockUs = std::function<std::int64_t()>;
std::int64_t steadyClockUs();

// Parses a module with the musicdisk's sound settings applied (see
// audio/sound_settings.h), quietly: nothing is logged. Returns null when the
// bytes are no module. Exposed so tests and benchmarks render exactly what
// the layer renders.
std::unique_ptr<openmpt::module> openModule(const void* data, std::size_t size);

class ModuleMixer {
 public:
  static constexpr int kSampleRate = 44100;
  // Length of the global-volume ramp in frames (5 ms).
  static constexpr int kGlobalRampFrames = kSampleRate / 200;
  // Largest piece rendered at once; render() splits longer requests.
  static constexpr std::size_t kChunkFrames = 1024;

  explicit ModuleMixer(MessagePoster& poster, ClockUs clock = steadyClockUs);
  ~ModuleMixer();
  ModuleMixer(const ModuleMixer&) = delete;
  ModuleMixer& operator=(const ModuleMixer&) = delete;

  // The window that receives end reports.
  void setEndWindow(WindowHandle window);

  // Returns a new handle (never 0, never reused), or 0 when the bytes are no
  // module. The bytes are copied; the caller may free them at once.
  AudioHandle load(const void* data, std::size_t size);
  bool free(AudioHandle handle);
  void freeAll();

  // Channel volume, clamped to 0..100. Ends a running slide.
  bool setVolume(AudioHandle handle, int volume);
  // Slides from the current volume to `target` (0..100) over `ms` of wall
  // clock; kFadeToStop slides to 0 and then stops the module.
  bool slideVolume(AudioHandle handle, int target, std::uint32_t ms);
  bool isSliding(AudioHandle handle);
  // Starts the module from its beginning.
  bool play(AudioHandle handle);
  // Arms the one-time end report: `message` is posted to the end window with
  // wParam = handle and lParam = user. Returns a non-zero sync id, or 0.
  std::uint32_t armEndReport(AudioHandle handle, std::uint32_t message, std::uint32_t user);

  // Global music volume 0..100 (clamped), reached over kGlobalRampFrames.
  void setGlobalVolume(int volume);
  // While paused, render() gives silence and no module advances.
  void setPaused(bool paused);
  bool paused() const;

  // Renders `frames` interleaved stereo frames (2 x frames values).
  void render(float* out, std::size_t frames);
  void render(std::int16_t* out, std::size_t frames);

  // Inspection.
  bool isLoaded(AudioHandle handle) const;
  bool isPlaying(AudioHandle handle) const;
  double positionSeconds(AudioHandle handle) const;
  // The module's whole length as it plays once through; 0 for no module.
  double durationSeconds(AudioHandle handle) const;
  // Current channel volume 0..100 (the slide's value at this moment).
  double volumeNow(AudioHandle handle) const;
  std::size_t loadedCount() const;

 private:
  struct Slide {
    bool active = false;
    double from = 0;
    double to = 0;
    std::int64_t startUs = 0;
    std::int64_t durationUs = 0;
    bool stopAtEnd = false;
  };
  struct Channel;
  struct Report {
    WindowHandle window;
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
  };

  Channel* find(AudioHandle handle) const;
  static double volumeAt(const Channel& ch, std::int64_t us);
  // Ends a slide whose time is over at `us`; stops the module for a fade to stop.
  static void settleSlide(Channel& ch, std::int64_t us);
  void renderLocked(float* out, std::size_t frames, std::int64_t startUs,
                    std::vector<Report>& reports);
  void post(const std::vector<Report>& reports);

  MessagePoster& poster_;
  ClockUs clock_;
  mutable std::mutex mutex_;
  std::map<AudioHandle, std::unique_ptr<Channel>> channels_;
  AudioHandle nextHandle_ = 1;
  std::uint32_t nextSync_ = 1;
  WindowHandle endWindow_ = nullptr;
  bool paused_ = false;
  double globalGain_ = 1.0;
  double globalTarget_ = 1.0;
  int globalRampLeft_ = 0;
  std::vector<float> scratch_;
  std::vector<float> mixFloat_;
  std::vector<float> block_;
  std::vector<float> gains_;
};

}  // namespace lumi::audio
