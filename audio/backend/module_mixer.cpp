#include "audio/backend/module_mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>

#include "audio/sound_settings.h"

namespace lumi::audio {

std::int64_t steadyClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void applySoundSettings(openmpt::module& module) {
  module.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                          sound::kInterpolationFilterLength);
  module.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                          sound::kStereoSeparationPercent);
  module.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH,
                          sound::kVolumeRampingStrength);
  module.set_repeat_count(0);
  module.ctl_set_text("play.at_end", "stop");
}

namespace {

// An output stream that drops everything: libopenmpt reports loader warnings
// through it, and the user's terminal is no place for them.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct QuietLog {
  NullBuffer buffer;
  std::ostream stream{&buffer};
};

// libopenmpt keeps a reference to the log stream for the module's lifetime,
// so the module and its stream live and die together.
struct LogHolder {
  explicit LogHolder(std::unique_ptr<QuietLog> l) : log(std::move(l)) {}
  std::unique_ptr<QuietLog> log;
};

// The log is a base listed first, so it outlives the module part.
class QuietModule : private LogHolder, public openmpt::module {
 public:
  QuietModule(const std::uint8_t* data, std::size_t size)
      : LogHolder(std::make_unique<QuietLog>()), openmpt::module(data, size, log->stream) {}
};

}  // namespace

std::unique_ptr<openmpt::module> openModule(const void* data, std::size_t size) {
  if (data == nullptr || size == 0) return nullptr;
  try {
    auto module = std::make_unique<QuietModule>(static_cast<const std::uint8_t*>(data), size);
    applySoundSettings(*module);
    return module;
  } catch (...) {
    return nullptr;
  }
}

struct ModuleMixer::Channel {
  std::unique_ptr<openmpt::module> module;
  double volume = 100.0;  // 0..100, the value outside a slide
  Slide slide;
  bool playing = false;
  bool started = false;  // rendered since load or the last rewind
  bool reportArmed = false;
  std::uint32_t reportMessage = 0;
  std::uint32_t reportUser = 0;
};

ModuleMixer::ModuleMixer(MessagePoster& poster, ClockUs clock)
    : poster_(poster),
      clock_(std::move(clock)),
      scratch_(kChunkFrames * 2),
      mixFloat_(kChunkFrames * 2),
      block_(kChunkFrames * 2) {}

ModuleMixer::~ModuleMixer() { freeAll(); }

void ModuleMixer::setEndWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  endWindow_ = window;
}

ModuleMixer::Channel* ModuleMixer::find(AudioHandle handle) const {
  if (handle == 0) return nullptr;
  auto it = channels_.find(handle);
  return it == channels_.end() ? nullptr : it->second.get();
}

AudioHandle ModuleMixer::load(const void* data, std::size_t size) {
  // Parsing can take a while; the audio thread keeps running meanwhile.
  std::unique_ptr<openmpt::module> module = openModule(data, size);
  if (!module) return 0;
  auto channel = std::make_unique<Channel>();
  channel->module = std::move(module);
  std::lock_guard lock(mutex_);
  if (nextHandle_ == 0) return 0;  // all 2^32 - 1 handles used up in this run
  const AudioHandle handle = nextHandle_++;
  channels_.emplace(handle, std::move(channel));
  return handle;
}

bool ModuleMixer::free(AudioHandle handle) {
  std::unique_ptr<Channel> doomed;
  {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(handle);
    if (handle == 0 || it == channels_.end()) return false;
    doomed = std::move(it->second);
    channels_.erase(it);
  }
  return true;  // the module is destroyed here, outside the lock
}

void ModuleMixer::freeAll() {
  std::map<AudioHandle, std::unique_ptr<Channel>> doomed;
  std::lock_guard lock(mutex_);
  doomed.swap(channels_);
}

double ModuleMixer::volumeAt(const Channel& ch, std::int64_t us) {
  const Slide& s = ch.slide;
  if (!s.active) return ch.volume;
  if (us <= s.startUs) return s.from;
  if (us >= s.startUs + s.durationUs) return s.to;
  const double f = double(us - s.startUs) / double(s.durationUs);
  return s.from + (s.to - s.from) * f;
}

void ModuleMixer::settleSlide(Channel& ch, std::int64_t us) {
  Slide& s = ch.slide;
  if (!s.active || us < s.startUs + s.durationUs) return;
  ch.volume = s.to;
  s.active = false;
  if (s.stopAtEnd) ch.playing = false;
}

bool ModuleMixer::setVolume(AudioHandle handle, int volume) {
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  if (!ch) return false;
  ch->slide.active = false;
  ch->volume = std::clamp(volume, 0, 100);
  return true;
}

bool ModuleMixer::slideVolume(AudioHandle handle, int target, std::uint32_t ms) {
  const std::int64_t now = clock_();
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  if (!ch) return false;
  const double from = volumeAt(*ch, now);
  Slide s;
  s.active = true;
  s.from = from;
  s.stopAtEnd = target == kFadeToStop;
  s.to = s.stopAtEnd ? 0.0 : double(std::clamp(target, 0, 100));
  s.startUs = now;
  s.durationUs = std::int64_t(ms) * 1000;
  ch->volume = from;
  ch->slide = s;
  settleSlide(*ch, now);  // a zero-length slide takes effect at once
  return true;
}

bool ModuleMixer::isSliding(AudioHandle handle) {
  const std::int64_t now = clock_();
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  if (!ch) return false;
  settleSlide(*ch, now);
  return ch->slide.active;
}

bool ModuleMixer::play(AudioHandle handle) {
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  if (!ch) return false;
  if (ch->started) {
    ch->module->set_position_order_row(0, 0);
    ch->started = false;
  }
  ch->playing = true;
  return true;
}

std::uint32_t ModuleMixer::armEndReport(AudioHandle handle, std::uint32_t message,
                                        std::uint32_t user) {
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  if (!ch) return 0;
  ch->reportArmed = true;
  ch->reportMessage = message;
  ch->reportUser = user;
  const std::uint32_t id = nextSync_++;
  if (nextSync_ == 0) nextSync_ = 1;
  return id;
}

void ModuleMixer::setGlobalVolume(int volume) {
  const double target = std::clamp(volume, 0, 100) / 100.0;
  std::lock_guard lock(mutex_);
  globalTarget_ = target;
  const bool audible = !paused_ && std::any_of(channels_.begin(), channels_.end(),
                                              [](const auto& c) { return c.second->playing; });
  if (audible) {
    globalRampLeft_ = kGlobalRampFrames;
  } else {
    globalGain_ = target;
    globalRampLeft_ = 0;
  }
}

void ModuleMixer::setPaused(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
}

bool ModuleMixer::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

void ModuleMixer::renderLocked(float* out, std::size_t frames, std::int64_t startUs,
                               std::vector<Report>& reports) {
  std::fill(out, out + frames * 2, 0.0f);
  if (paused_) return;

  // Global gain per frame, with the ramp toward its target.
  float* global = mixFloat_.data();  // first `frames` entries reused as gains
  for (std::size_t i = 0; i < frames; ++i) {
    if (globalRampLeft_ > 0) {
      globalGain_ += (globalTarget_ - globalGain_) / globalRampLeft_;
      --globalRampLeft_;
    }
    global[i] = float(globalGain_);
  }

  constexpr double kUsPerFrame = 1e6 / kSampleRate;
  for (auto& [handle, chPtr] : channels_) {
    Channel& ch = *chPtr;
    settleSlide(ch, startUs);
    if (!ch.playing) continue;
    float* src = scratch_.data();
    const std::size_t got = ch.module->read_interleaved_stereo(kSampleRate, frames, src);
    ch.started = true;
    if (!ch.slide.active) {
      const float g = float(ch.volume / 100.0);
      for (std::size_t i = 0; i < got; ++i) {
        const float gi = g * global[i];
        out[2 * i] += src[2 * i] * gi;
        out[2 * i + 1] += src[2 * i + 1] * gi;
      }
    } else {
      for (std::size_t i = 0; i < got; ++i) {
        const auto us = startUs + std::int64_t(double(i) * kUsPerFrame);
        const float gi = float(volumeAt(ch, us) / 100.0) * global[i];
        out[2 * i] += src[2 * i] * gi;
        out[2 * i + 1] += src[2 * i + 1] * gi;
      }
    }
    if (got < frames) {
      ch.playing = false;
      if (ch.reportArmed) {
        ch.reportArmed = false;
        reports.push_back({endWindow_, ch.reportMessage, WParam(handle), LParam(ch.reportUser)});
      }
    }
  }
}

void ModuleMixer::post(const std::vector<Report>& reports) {
  for (const Report& r : reports) poster_.postMessage(r.window, r.message, r.wParam, r.lParam);
}

void ModuleMixer::render(float* out, std::size_t frames) {
  const std::int64_t startUs = clock_();
  std::vector<Report> reports;
  {
    std::lock_guard lock(mutex_);
    std::size_t done = 0;
    while (done < frames) {
      const std::size_t n = std::min(kChunkFrames, frames - done);
      const auto us = startUs + std::int64_t(double(done) * 1e6 / kSampleRate);
      renderLocked(out + done * 2, n, us, reports);
      done += n;
    }
  }
  post(reports);
}

void ModuleMixer::render(std::int16_t* out, std::size_t frames) {
  const std::int64_t startUs = clock_();
  std::vector<Report> reports;
  {
    std::lock_guard lock(mutex_);
    std::vector<float>& block = block_;
    std::size_t done = 0;
    while (done < frames) {
      const std::size_t n = std::min(kChunkFrames, frames - done);
      const auto us = startUs + std::int64_t(double(done) * 1e6 / kSampleRate);
      renderLocked(block.data(), n, us, reports);
      for (std::size_t i = 0; i < n * 2; ++i) {
        const float v = std::clamp(block[i] * 32768.0f, -32768.0f, 32767.0f);
        out[done * 2 + i] = static_cast<std::int16_t>(std::lrint(v));
      }
      done += n;
    }
  }
  post(reports);
}

bool ModuleMixer::isLoaded(AudioHandle handle) const {
  std::lock_guard lock(mutex_);
  return find(handle) != nullptr;
}

bool ModuleMixer::isPlaying(AudioHandle handle) const {
  const std::int64_t now = clock_();
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  if (!ch) return false;
  settleSlide(*ch, now);
  return ch->playing;
}

double ModuleMixer::positionSeconds(AudioHandle handle) const {
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  return ch ? ch->module->get_position_seconds() : 0.0;
}

double ModuleMixer::volumeNow(AudioHandle handle) const {
  const std::int64_t now = clock_();
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  return ch ? volumeAt(*ch, now) : 0.0;
}

std::size_t ModuleMixer::loadedCount() const {
  std::lock_guard lock(mutex_);
  return channels_.size();
}

}  // namespace lumi::audio
