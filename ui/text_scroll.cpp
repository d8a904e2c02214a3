// Scrolling the description text in 13-row steps, the scroll arrows, and the
// language switch.
#include "app/music_disk.h"
#include "gfx/blend.h"
#include "screens/transition.h"

namespace lumi {

namespace {
constexpr int kScrollStep = 13;
}

int MusicDisk::isScrollOffsetValid(int v) {
  // Offsets run from zero at the top down to view rows minus image rows: a 100-row view of a
  // 230-row image allows -130 to 0. An image shorter than the view makes the lower bound positive,
  // so no offset passes.
  return textViewSize.row - transition.target->rows <= v && v <= 0 ? 1 : 0;
}

int MusicDisk::scrollOffsetAfter(int n) {
  long v = static_cast<long>(textScroll) + static_cast<long>(kScrollStep) * n;
  long lowest = static_cast<long>(textViewSize.row) - transition.target->rows;
  if (v < lowest) v = lowest;
  // This clamp must come last: for a short image lowest is positive, and the result has to return
  // to 0.
  if (v > 0) v = 0;
  return static_cast<int>(v);
}

void MusicDisk::scrollText(int n) {
  if (transition.state != TextShown || currentTrack < 0 || currentTrack >= trackCount) return;
  int v = scrollOffsetAfter(n);
  // At either end the clamped offset equals the current one, so nothing is recomposed.
  if (v == textScroll) return;
  textScroll = v;
  composeFrame();
}

void MusicDisk::scrollTextTo(int v) {
  if (transition.state != TextShown || currentTrack < 0 || currentTrack >= trackCount) return;
  if (v == textScroll) return;
  textScroll = v;
  composeFrame();
}

bool MusicDisk::isArrowDrawn(int i) {
  if (transition.state != TextShown || dragMode || i < 0 || i >= arrowCount) return false;
  if (!arrows[i].enabled) return false;
  // An arrow needs room for a full 13-row step; onMouseDown uses this same test to accept presses.
  if (i == 0) return isScrollOffsetValid(textScroll + kScrollStep) != 0;
  if (i == 1) return isScrollOffsetValid(textScroll - kScrollStep) != 0;
  return true;
}

void MusicDisk::drawArrows() {
  frameDrawnSinceCompose = 1;
  for (int i = 0; i < arrowCount; ++i) {
    const Button& a = arrows[i];
    if (!isArrowDrawn(i)) continue;
    bool lit = hitTest(a, mouseRow, mouseCol);
    frame.view(a.row, a.col).paste(lit ? a.litImage : a.unlitImage);
  }
}

void MusicDisk::switchLanguage() {
  switch (transition.state) {
    case IntroHold:
      // During the intro the language stays unchanged, and the call only starts playback that has
      // not begun.
      if (!playbackStarted) startPlayback();
      break;
    case TextFadeIn:
    case TextShown:
      language ^= 1;
      transition.target = currentTextImage();
      // The new image may have fewer rows, which could leave the old offset out of range.
      textScroll = 0;
      composeFrame();
      break;
    default:
      break;
  }
}

}  // namespace lumi
