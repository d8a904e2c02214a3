/*
 * Turns loaded modules into mixed stereo sound. load parses the bytes and files a channel under a
 * handle; play, the volume calls and pause change state under the mutex, and rendering acts on it.
 * render reads the clock once, takes the mutex and has renderLocked fill the output in chunks, so
 * slides follow wall-clock time while the music advances by frames rendered. A module that
 * delivers fewer frames than asked has ended: its report is collected under the lock and posted
 * after release. Slides end lazily, when a render or a query settles them.
 */
#include "audio/backend/module_mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "audio/sound_settings.h"

namespace lumi::audio {

std::int64_t steadyClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace lumi::audio

namespace lumi::sound {

// The last two settings matter to the mixer as well as to the sound: the module plays once and
// then stops delivering frames, which is how renderLocked notices the end. With looping on, no end
// report would be sent.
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

}  // namespace lumi::sound

namespace lumi::audio {

namespace {

// An output stream that drops everything: libopenmpt reports loader warnings
// through it, and the user's terminal is no place for them.
class NullBuffer : public std::streambuf {
 protected:
  // Returning anything but eof counts as success, so the stream does not go into an error state.
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The buffer is declared before the stream that points to it, so it is built first and destroyed
// last.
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
    // A quick look at the header first: most bytes that are no module are
    // turned away here without building a whole player.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Only a definite failure is turned away. An undecided probe goes on to the constructor, which
    // throws on bytes it cannot load, and the catch below turns that into null.
    if (openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, bytes, size, size) ==
        openmpt::probe_file_header_result_failure) {
      return nullptr;
    }
    auto module = std::make_unique<QuietModule>(bytes, size);
    sound::applySoundSettings(*module);
    return module;
  } catch (...) {
    return nullptr;
  }
}

// State of one loaded module, guarded by the mixer's mutex. While a slide is active its own fields
// give the volume; the volume field takes the end value once settleSlide runs.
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

// Work buffers are allocated once, each for one chunk, so renderLocked must not be asked for more
// than kChunkFrames. The poster is held by reference and must outlive the mixer.
ModuleMixer::ModuleMixer(MessagePoster& poster, ClockUs clock)
    : poster_(poster),
      clock_(std::move(clock)),
      scratch_(kChunkFrames * 2),
      mixFloat_(kChunkFrames * 2),
      block_(kChunkFrames * 2),
      gains_(kChunkFrames) {}

ModuleMixer::~ModuleMixer() { freeAll(); }

void ModuleMixer::setEndWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  endWindow_ = window;
}

// The caller must hold the mutex, and the pointer is good only while it does, since free may
// remove the channel afterwards.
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
  // Declared before the lock, so it is destroyed after it: the modules are torn down with the
  // mutex already released.
  std::map<AudioHandle, std::unique_ptr<Channel>> doomed;
  std::lock_guard lock(mutex_);
  doomed.swap(channels_);
}

// Linear between the slide's ends and held outside them. A slide from 100 to 20 over 1000 ms gives
// 80 after 250 ms. Changes nothing, so an expired slide simply reads as its end value.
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
  // Dropping the slide also cancels a pending fade to stop, so the module keeps playing at the new
  // volume.
  ch->slide.active = false;
  ch->volume = std::clamp(volume, 0, 100);
  return true;
}

bool ModuleMixer::slideVolume(AudioHandle handle, int target, std::uint32_t ms) {
  const std::int64_t now = clock_();
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  if (!ch) return false;
  // Starting from the present value avoids a jump when a slide replaces another: halfway through
  // 100 to 0, the new one starts at 50.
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
  // Settled here as well as in rendering, because a paused mixer does not reach the channels while
  // slide time keeps running.
  settleSlide(*ch, now);
  return ch->slide.active;
}

bool ModuleMixer::play(AudioHandle handle) {
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  if (!ch) return false;
  // A module that has not been rendered is still at its start, so only a used one is rewound.
  // Volume is left alone: after a fade to stop it is 0 until setVolume or a slide raises it.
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
  // Skips 0 on wrap-around, because 0 means failure to the caller.
  if (nextSync_ == 0) nextSync_ = 1;
  return id;
}

void ModuleMixer::setGlobalVolume(int volume) {
  const double target = std::clamp(volume, 0, 100) / 100.0;
  std::lock_guard lock(mutex_);
  globalTarget_ = target;
  // With something sounding, a sudden gain change could click, so the gain is ramped. In silence
  // or pause it can jump straight to the target.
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

namespace {

// out = src * g, or out += src * g, over interleaved stereo samples.
void applyGain(float* out, const float* src, std::size_t samples, float g, bool add) {
  std::size_t i = 0;
#ifdef __SSE2__
  // Four samples, or two stereo frames, at a time. Unaligned loads are needed because a slide may
  // split the buffer at any frame; the plain loop below finishes the rest, or does it all without
  // SSE2.
  const __m128 vg = _mm_set1_ps(g);
  for (; i + 4 <= samples; i += 4) {
    __m128 r = _mm_mul_ps(_mm_loadu_ps(src + i), vg);
    if (add) r = _mm_add_ps(r, _mm_loadu_ps(out + i));
    _mm_storeu_ps(out + i, r);
  }
#endif
  for (; i < samples; ++i) out[i] = (add ? out[i] : 0.0f) + src[i] * g;
}

// The same with a gain that moves linearly: frame k gets a + b * k.
void applyLinearGain(float* out, const float* src, std::size_t frames, float a, float b,
                     bool add) {
  std::size_t k = 0;
#ifdef __SSE2__
  // The arguments run from the highest lane down, so memory order is 0, 0, 1, 1: both samples of a
  // frame share one gain.
  __m128 index = _mm_set_ps(1.0f, 1.0f, 0.0f, 0.0f);  // frames k, k, k+1, k+1
  const __m128 two = _mm_set1_ps(2.0f);
  const __m128 va = _mm_set1_ps(a);
  const __m128 vb = _mm_set1_ps(b);
  for (; k + 2 <= frames; k += 2) {
    const __m128 g = _mm_add_ps(va, _mm_mul_ps(vb, index));
    __m128 r = _mm_mul_ps(_mm_loadu_ps(src + 2 * k), g);
    if (add) r = _mm_add_ps(r, _mm_loadu_ps(out + 2 * k));
    _mm_storeu_ps(out + 2 * k, r);
    index = _mm_add_ps(index, two);
  }
#endif
  for (; k < frames; ++k) {
    const float g = a + b * float(k);
    out[2 * k] = (add ? out[2 * k] : 0.0f) + src[2 * k] * g;
    out[2 * k + 1] = (add ? out[2 * k + 1] : 0.0f) + src[2 * k + 1] * g;
  }
}

// The same with a gain per frame.
void applyGains(float* out, const float* src, std::size_t frames, const float* gains, bool add) {
  for (std::size_t i = 0; i < frames; ++i) {
    out[2 * i] = (add ? out[2 * i] : 0.0f) + src[2 * i] * gains[i];
    out[2 * i + 1] = (add ? out[2 * i + 1] : 0.0f) + src[2 * i + 1] * gains[i];
  }
}

}  // namespace

// Renders one chunk with the mutex held by the caller. Paused output returns before any module is
// read, so positions stay put and no end is reported.
void ModuleMixer::renderLocked(float* out, std::size_t frames, std::int64_t startUs,
                               std::vector<Report>& reports) {
  if (paused_) {
    std::fill(out, out + frames * 2, 0.0f);
    return;
  }

  // Global gain per frame while it ramps toward its target; constant otherwise.
  float* global = mixFloat_.data();
  // Remembered before the loop counts the ramp down, so a chunk in which the ramp finishes still
  // uses the per-frame gains throughout.
  const bool ramping = globalRampLeft_ > 0;
  if (ramping) {
    for (std::size_t i = 0; i < frames; ++i) {
      if (globalRampLeft_ > 0) {
        // Dividing the remaining distance by the remaining frames gives equal steps that end on
        // the target: from 1.0 to 0.5 over 220 frames, each is about -0.0023. A new target in
        // mid-ramp continues from the current gain.
        globalGain_ += (globalTarget_ - globalGain_) / globalRampLeft_;
        --globalRampLeft_;
      }
      global[i] = float(globalGain_);
    }
  }
  const float globalNow = float(globalGain_);

  // The first playing module renders straight into `out` and is scaled in
  // place; any further one renders aside and is added.
  bool filled = false;
  for (auto& [handle, chPtr] : channels_) {
    Channel& ch = *chPtr;
    // Settling at the chunk's start stops a finished fade before more of the module is read. A
    // fade ending inside a chunk stays silent until the next one.
    settleSlide(ch, startUs);
    if (!ch.playing) continue;
    float* src = filled ? scratch_.data() : out;
    std::size_t got = 0;
    try {
      got = ch.module->read_interleaved_stereo(kSampleRate, frames, src);
    } catch (...) {
      got = 0;  // a module that cannot render any further has ended
    }
    ch.started = true;
    const Slide& sl = ch.slide;
    const float volume = float(ch.volume / 100.0);
    if (!sl.active && !ramping) {
      applyGain(out, src, got * 2, volume * globalNow, filled);
    } else if (!ramping) {
      // The slide is linear in time: its fraction f moves by a fixed step per
      // frame; it is held at 0 before and at 1 after the slide's time. The
      // buffer splits into up to three pieces: before, during, after.
      const float from = float(sl.from / 100.0);
      const float span = float((sl.to - sl.from) / 100.0);
      const double dur = double(std::max<std::int64_t>(sl.durationUs, 1));
      const double f0 = double(startUs - sl.startUs) / dur;
      const double df = 1e6 / kSampleRate / dur;
      // Gives the first frame at or past slide fraction f, limited to the frames delivered. Ten
      // milliseconds into a 20 ms slide, f0 is 0.5, so the end falls at about frame 441 and the
      // start is clamped to 0.
      const auto frameOf = [&](double f) {
        const double k = std::ceil((f - f0) / df);
        return std::size_t(std::clamp(k, 0.0, double(got)));
      };
      const std::size_t begin = frameOf(0.0);
      const std::size_t end = std::max(begin, frameOf(1.0));
      applyGain(out, src, begin * 2, from * globalNow, filled);
      // The gain at frame begin, since applyLinearGain counts from 0 at the pointer it is given.
      const float a = float((from + span * (f0 + double(begin) * df)) * globalNow);
      const float b = float(span * df * globalNow);
      applyLinearGain(out + begin * 2, src + begin * 2, end - begin, a, b, filled);
      applyGain(out + end * 2, src + end * 2, (got - end) * 2, (from + span) * globalNow, filled);
    } else {
      // During a global-volume ramp (a few milliseconds): frame by frame.
      float* gains = gains_.data();
      for (std::size_t i = 0; i < got; ++i) {
        const auto us = startUs + std::int64_t(double(i) * 1e6 / kSampleRate);
        gains[i] = float(volumeAt(ch, us) / 100.0) * global[i];
      }
      applyGains(out, src, got, gains, filled);
    }
    // Only the first module has to clear its missing tail; later ones add just the frames they
    // delivered to what is there.
    if (!filled) std::fill(out + got * 2, out + frames * 2, 0.0f);
    filled = true;
    // A short read is the end. If the music ends exactly on a chunk boundary, the next chunk reads
    // 0 frames and reports then. Disarming first keeps the report to one per armEndReport; a fade
    // to stop sends none.
    if (got < frames) {
      ch.playing = false;
      if (ch.reportArmed) {
        ch.reportArmed = false;
        reports.push_back({endWindow_, ch.reportMessage, WParam(handle), LParam(ch.reportUser)});
      }
    }
  }
  if (!filled) std::fill(out, out + frames * 2, 0.0f);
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
      // Later chunks are timed by frames, not by a new clock reading, so slides run on evenly: the
      // second chunk starts 23219 microseconds after the first.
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
        // Clamped before the cast, as loud mixes can pass full scale: 1.0 becomes 32767 instead of
        // 32768, which 16 bits cannot hold.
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
  // Lets a fade to stop that ran out during a pause read as stopped, though no render has seen it.
  settleSlide(*ch, now);
  return ch->playing;
}

double ModuleMixer::positionSeconds(AudioHandle handle) const {
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  return ch ? ch->module->get_position_seconds() : 0.0;
}

double ModuleMixer::durationSeconds(AudioHandle handle) const {
  std::lock_guard lock(mutex_);
  Channel* ch = find(handle);
  return ch ? ch->module->get_duration_seconds() : 0.0;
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
