// Renders the whole window for the current screen state at the elapsed
// fraction of its duration.
#include "app/music_disk.h"
#include "display/pixel_converters.h"
#include "gfx/blend.h"
#include "screens/transition.h"

namespace lumi {

namespace {
inline std::int32_t trunc32(double x) { return static_cast<std::int32_t>(x); }
}  // namespace

const Image* MusicDisk::currentTextImage() {
  if (currentTrack < 0 || currentTrack >= trackCount) return &introText.image;
  return &tracks[currentTrack].textImages[language];
}

bool MusicDisk::composeFrame() {
  const std::int32_t d = transition.durationMs;
  std::int32_t elapsed = static_cast<std::int32_t>(hostPlatform->timeMs() - transition.startTime);
  if (elapsed > d) elapsed = d;
  const double p = d > 0 ? static_cast<double>(elapsed) / d : 1.0;

  if (transition.state == IntroHold) {
    int v = trunc32(p * 100.0);
    volume = v < 0 ? 0 : v > 100 ? 100 : v;
    muted = 0;
  }

  const int W = frame.cols;
  const int P = panel.image.cols;
  const int Pm = panelMirror.image.cols;
  const Image* picture = &panel.image;
  std::int32_t slide = 0;
  switch (transition.state) {
    case IntroSlideIn:
    case TextSlideIn:
      slide = trunc32(-P - (-P) * p);
      break;
    case TextSlideOut:
      slide = trunc32(-P * p);
      break;
    case ListSlideIn:
      picture = &panelMirror.image;
      slide = trunc32(-Pm * p + W);
      break;
    case ListShown:
      picture = &panelMirror.image;
      slide = W - Pm;
      break;
    case ListSlideOut:
      picture = &panelMirror.image;
      slide = trunc32(Pm * p + (W - Pm));
      break;
    default:
      slide = 0;
      break;
  }

  // Background, buttons, the knob dot and the panel: from the copy of the
  // last composition when none of them changed since, else composed afresh.
  BaseLayers layers;
  layers.slide = slide;
  layers.panelPicture = picture;
  layers.dotCorner = knobDotCorner();
  layers.dotImage = muted ? &knobDotMuted.image : &knobDot.image;
  for (int i = 0; i < buttonCount && i < kButtonCount; ++i)
    if (!dragMode && isButtonVisible(i, true))
      layers.buttonLooks[i] = isButtonLit(i) ? &buttons[i].litImage : &buttons[i].unlitImage;
  const std::uint32_t frameBytes = static_cast<std::uint32_t>(frame.rows) * frame.cols * 4u;
  if (composedBaseValid && layers == composedBaseKey && frame.pixels) {
    fastCopy(frame.pixels, composedBase.pixels, frameBytes);
    lastDotRow = layers.dotCorner.row;
    lastDotCol = layers.dotCorner.col;
  } else {
    if (frame.pixels && background.image.pixels) fastCopy(frame.pixels, background.image.pixels, frameBytes);
    drawButtons(true);
    drawKnobDot();
    blendImageFaded(frame, 0, 0, frame.rows, frame.cols, 0, slide, *picture, 256);
    // Keep a copy only where the panel is at rest: a sliding panel never
    // lies at the same column twice.
    const bool panelAtRest = transition.state != IntroSlideIn && transition.state != TextSlideIn &&
                             transition.state != TextSlideOut && transition.state != ListSlideIn &&
                             transition.state != ListSlideOut;
    if (panelAtRest && frame.pixels &&
        (composedBase.pixels || composedBase.allocate(frame.rows, frame.cols))) {
      fastCopy(composedBase.pixels, frame.pixels, frameBytes);
      composedBaseKey = layers;
      composedBaseValid = true;
    }
  }
  if (transition.state == IntroHold) audioLibrary->setConfig(kConfigMusicVolume, volume);

  if (transition.state == TextShown) drawArrows();

  int opacity = 256;
  if (transition.state == TextFadeIn) opacity = trunc32(p * 256.0);
  if (transition.state == TextFadeOut) opacity = trunc32(256.0 - p * 256.0);

  if (isListState()) {
    blendImageFaded(frame, 0, 90, frame.rows, W - 90, 0, slide, *transition.target, opacity);
  } else {
    blendImageFaded(frame, textViewOrigin.row, textViewOrigin.col, textViewSize.row,
                    textViewSize.col, textScroll, slide, *transition.target, opacity);
  }
  return elapsed == d;
}

}  // namespace lumi
