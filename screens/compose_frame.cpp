// Renders the whole window for the current screen state at the elapsed
// fraction of its duration.
#include <algorithm>
#include <cstring>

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

void MusicDisk::forgetComposedLayers() {
  composedBaseValid = 0;
  slideUnderlayValid = 0;
  frameBase = nullptr;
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

  // The lower layers: background, buttons and knob dot, with the panel where
  // it rests. They come from a kept copy when nothing in them changed since
  // it was made, else they are composed afresh (and kept).
  BaseLayers layers;
  layers.dotCorner = knobDotCorner();
  layers.dotImage = muted ? &knobDotMuted.image : &knobDot.image;
  for (int i = 0; i < buttonCount && i < kButtonCount; ++i)
    if (!dragMode && isButtonVisible(i, true))
      layers.buttonLooks[i] = isButtonLit(i) ? &buttons[i].litImage : &buttons[i].unlitImage;
  const bool panelSlides = transition.state == IntroSlideIn || transition.state == TextSlideIn ||
                           transition.state == TextSlideOut || transition.state == ListSlideIn ||
                           transition.state == ListSlideOut;
  if (!panelSlides) {
    layers.slide = slide;
    layers.panelPicture = picture;
  }
  Image& kept = panelSlides ? slideUnderlay : composedBase;
  BaseLayers& keptKey = panelSlides ? slideUnderlayKey : composedBaseKey;
  std::int32_t& keptValid = panelSlides ? slideUnderlayValid : composedBaseValid;

  // Where this frame draws above its lower layers: the sliding panel, the
  // scroll arrows and the text.
  const PixelRect panelArea =
      fadedBlendArea(frame, 0, 0, frame.rows, frame.cols, 0, slide, *picture);
  const bool listText = isListState();
  const PixelRect textArea =
      listText ? fadedBlendArea(frame, 0, 90, frame.rows, W - 90, 0, slide, *transition.target)
               : fadedBlendArea(frame, textViewOrigin.row, textViewOrigin.col, textViewSize.row,
                                textViewSize.col, textScroll, slide, *transition.target);
  PixelRect above = hull(panelSlides ? panelArea : PixelRect{}, textArea);
  // The first layer above the kept ones can be blended straight over the
  // kept copy into the frame, which spares copying the copy there first: the
  // sliding panel, or at rest the text when no arrow lies on it.
  bool arrowOnText = false;
  if (transition.state == TextShown && !dragMode) {
    for (int i = 0; i < arrowCount; ++i) {
      const Button& a = arrows[i];
      if (!a.enabled) continue;
      const PixelRect arrow{a.row, a.col, std::max(a.unlitImage.rows, a.litImage.rows),
                            std::max(a.unlitImage.cols, a.litImage.cols)};
      above = hull(above, arrow);
      arrowOnText = arrowOnText || overlaps(arrow, textArea);
    }
  }
  const PixelRect fusable = panelSlides ? panelArea : arrowOnText ? PixelRect{} : textArea;
  bool fuseWithKept = false;

  const std::uint32_t frameBytes = static_cast<std::uint32_t>(frame.rows) * frame.cols * 4u;
  if (keptValid && layers == keptKey && frame.pixels) {
    // The frame already shows these lower layers outside what the last
    // composition drew above them, unless something else drew into it since.
    if (frameBase == &kept && !frameDrawnSinceCompose) {
      const PixelRect both = hull(above, frameAbove);
      const int redoTop = std::max(both.top, 0), redoLeft = std::max(both.left, 0);
      const PixelRect redo{redoTop, redoLeft, std::min(both.bottom(), frame.rows) - redoTop,
                           std::min(both.right(), frame.cols) - redoLeft};
      auto copyKept = [&](int top, int left, int bottom, int right) {
        if (right <= left) return;
        const std::size_t rowBytes = static_cast<std::size_t>(right - left) * 4u;
        for (int r = top; r < bottom; ++r) {
          const std::size_t at = static_cast<std::size_t>(r) * frame.cols + left;
          std::memcpy(frame.pixels + at, kept.pixels + at, rowBytes);
        }
      };
      // The fused layer's rectangle lies inside `above`, so inside `redo`:
      // the rest of `redo` is copied around it.
      fuseWithKept = !fusable.empty();
      if (fuseWithKept) {
        const PixelRect& f = fusable;
        copyKept(redo.top, redo.left, f.top, redo.right());
        copyKept(f.bottom(), redo.left, redo.bottom(), redo.right());
        copyKept(f.top, redo.left, f.bottom(), f.left);
        copyKept(f.top, f.right(), f.bottom(), redo.right());
      } else {
        copyKept(redo.top, redo.left, redo.bottom(), redo.right());
      }
    } else {
      fastCopy(frame.pixels, kept.pixels, frameBytes);
    }
    lastDotRow = layers.dotCorner.row;
    lastDotCol = layers.dotCorner.col;
  } else {
    if (frame.pixels && background.image.pixels) fastCopy(frame.pixels, background.image.pixels, frameBytes);
    drawButtons(true);
    drawKnobDot();
    if (!panelSlides) blendImageFaded(frame, 0, 0, frame.rows, frame.cols, 0, slide, *picture, 256);
    if (frame.pixels && (kept.pixels || kept.allocate(frame.rows, frame.cols))) {
      fastCopy(kept.pixels, frame.pixels, frameBytes);
      keptKey = layers;
      keptValid = 1;
    }
  }
  if (panelSlides) {
    if (fuseWithKept)
      blendImageFadedOver(frame, kept, 0, 0, frame.rows, frame.cols, 0, slide, *picture, 256);
    else
      blendImageFaded(frame, 0, 0, frame.rows, frame.cols, 0, slide, *picture, 256);
  }
  if (transition.state == IntroHold) audioLibrary->setConfig(kConfigMusicVolume, volume);

  if (transition.state == TextShown) drawArrows();

  int opacity = 256;
  if (transition.state == TextFadeIn) opacity = trunc32(p * 256.0);
  if (transition.state == TextFadeOut) opacity = trunc32(256.0 - p * 256.0);

  const Image& underText = fuseWithKept && !panelSlides ? kept : frame;
  if (listText) {
    blendImageFadedOver(frame, underText, 0, 90, frame.rows, W - 90, 0, slide, *transition.target,
                        opacity);
  } else {
    blendImageFadedOver(frame, underText, textViewOrigin.row, textViewOrigin.col,
                        textViewSize.row, textViewSize.col, textScroll, slide, *transition.target,
                        opacity);
  }

  // What the frame now holds, for the next composition.
  frameBase = keptValid && keptKey == layers ? &kept : nullptr;
  frameAbove = above;
  frameDrawnSinceCompose = 0;
  return elapsed == d;
}

}  // namespace lumi
