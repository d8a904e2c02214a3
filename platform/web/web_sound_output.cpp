#include "platform/web/web_sound_output.h"

#include <emscripten.h>

// The page's sound (page.js). open gives the context's rate and the kind of
// node that plays (1 worklet, 2 script processor, 3 a timed sink when the
// browser has no Web Audio); wanted says how many frames the queue lacks.
EM_JS(int, lumi_page_audio_open, (), { return Module.lumiPage.audioOpen(); });
EM_JS(int, lumi_page_audio_rate, (), { return Module.lumiPage.audioRate(); });
EM_JS(int, lumi_page_audio_wanted, (), { return Module.lumiPage.audioWanted(); });
EM_JS(void, lumi_page_audio_push, (const float* samples, int frames), {
  Module.lumiPage.audioPush(samples, frames);
});
EM_JS(void, lumi_page_audio_close, (), { Module.lumiPage.audioClose(); });

namespace lumi::platform {

bool WebSoundOutput::open(audio::ModuleMixer& mixer) {
  const int kind = lumi_page_audio_open();
  if (kind == 0) return false;
  mixer.setSampleRate(lumi_page_audio_rate());
  mixer_ = &mixer;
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

void WebSoundOutput::feed() {
  // A fade that waits inside a render's end report must not render again.
  if (mixer_ == nullptr || feeding_) return;
  feeding_ = true;
  // Whole mixer pieces only, so that modules render in the same pieces as
  // everywhere else.
  const int piece = static_cast<int>(audio::ModuleMixer::kChunkFrames);
  for (int wanted = lumi_page_audio_wanted(); wanted >= piece && mixer_ != nullptr;
       wanted -= piece) {
    mixer_->render(block_.data(), audio::ModuleMixer::kChunkFrames);
    lumi_page_audio_push(block_.data(), piece);
  }
  feeding_ = false;
}

}  // namespace lumi::platform
