#include "platform/web/web_sound_output.h"

#include <emscripten.h>

#include <algorithm>

// The page's sound (page.js). open says which kind of node plays (1 a
// worklet, 2 a script processor, 3 a timed sink when the browser has no Web
// Audio); rate is the context's (0 before the page made it); wanted says how
// many frames the queue lacks.
EM_JS(int, lumi_page_audio_open, (), { return Module.lumiPage.audioOpen(); });
EM_JS(int, lumi_page_audio_rate, (), { return Module.lumiPage.audioRate(); });
EM_JS(int, lumi_page_audio_wanted, (), { return Module.lumiPage.audioWanted(); });
EM_JS(void, lumi_page_audio_push, (const float* samples, int frames), {
  Module.lumiPage.audioPush(HEAPF32.slice(samples >> 2, (samples >> 2) + frames * 2), frames);
});
EM_JS(void, lumi_page_audio_close, (), { Module.lumiPage.audioClose(); });

namespace lumi::platform {

namespace {
WebSoundOutput* theSoundOutput = nullptr;
}  // namespace

WebSoundOutput::WebSoundOutput(WebPlatform& platform) : platform_(platform) {
  theSoundOutput = this;
  platform_.setWaitWork([this] { feed(); });
}

WebSoundOutput::~WebSoundOutput() {
  platform_.setWaitWork(nullptr);
  if (theSoundOutput == this) theSoundOutput = nullptr;
}

bool WebSoundOutput::open(audio::ModuleMixer& mixer) {
  const int kind = lumi_page_audio_open();
  if (kind == 0) return false;
  mixer_ = &mixer;
  rate_ = 0;
  block_.assign(audio::ModuleMixer::kChunkFrames * 2, 0.0f);
  name_ = kind == 1 ? "Web Audio worklet" : kind == 2 ? "Web Audio script processor" : "timed sink";
  return true;
}

void WebSoundOutput::close() {
  if (mixer_ == nullptr) return;
  lumi_page_audio_close();
  mixer_ = nullptr;
  name_.clear();
}

audio::ClockUs WebSoundOutput::clock() {
  return [this] { return clockUs(); };
}

std::int64_t WebSoundOutput::clockUs() const { return std::max(nextUs_, audio::steadyClockUs()); }

void WebSoundOutput::feed() {
  // A fade that waits inside a render's end report must not render again.
  if (mixer_ == nullptr || feeding_) return;
  const int rate = lumi_page_audio_rate();
  if (rate <= 0) return;
  if (rate != rate_) {
    mixer_->setSampleRate(rate);
    rate_ = rate;
  }
  feeding_ = true;
  // Whole mixer pieces only, so that modules render in the same pieces as
  // everywhere else.
  const int piece = static_cast<int>(audio::ModuleMixer::kChunkFrames);
  for (int wanted = lumi_page_audio_wanted(); wanted >= piece && mixer_ != nullptr;
       wanted -= piece) {
    const std::int64_t startUs = clockUs();
    mixer_->render(block_.data(), audio::ModuleMixer::kChunkFrames);
    nextUs_ = startUs + std::int64_t(piece) * 1000000 / rate_;
    lumi_page_audio_push(block_.data(), piece);
  }
  feeding_ = false;
}

}  // namespace lumi::platform

// The page calls this when its node has played some of the queue.
extern "C" EMSCRIPTEN_KEEPALIVE void lumi_feed_sound() {
  if (lumi::platform::theSoundOutput != nullptr) lumi::platform::theSoundOutput->feed();
}
