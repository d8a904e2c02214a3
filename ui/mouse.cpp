// What the left button and pointer movement do: buttons, list rows, the knob
// drag and double click, and the scroll arrows with their auto-repeat.
#include "app/music_disk.h"
#include "gfx/blend.h"
#include "screens/transition.h"

namespace lumi {

void MusicDisk::onMouseDown(int row, int col) {
  if (isOverKnob(row, col)) dragMode = 1;
  if (!isListState()) {
    if (hitTest(buttons[1], row, col)) {
      if (!playbackStarted) {
        startPlayback();
      } else {
        togglePause();
      }
    }
    if (hitTest(buttons[0], row, col)) stepTrack(-1);
    if (hitTest(buttons[2], row, col)) stepTrack(+1);
  }
  if (hitTest(buttons[3], row, col) &&
      (transition.state == IntroHold || transition.state == TextShown))
    showTrackList();
  if (hitTest(buttons[4], row, col)) switchLanguage();
  if (hitTest(buttons[5], row, col) && transition.state == ListShown) hideTrackList();
  if (hitTest(buttons[6], row, col)) playBonusTrack();
  if (transition.state == ListShown) {
    for (int i = 0; i <= trackCount - 2; ++i) {
      if (isOnListRow(row, col, i)) {
        playbackStarted = 1;
        stepTrack(i - currentTrack);
        textScroll = 0;
        composeFrame();
        break;
      }
    }
    if (isOnListRow(row, col, trackCount)) hostPlatform->openUrl(kAuthorsWebAddress);
  }
  // Only an arrow on screen answers a press and repeats.
  const bool upDrawn = isArrowDrawn(0), downDrawn = isArrowDrawn(1);
  if (upDrawn && hitTest(arrows[0], row, col)) {
    scrollText(+1);
    upRepeatTicks = 0;
    startTimer(kUpRepeatTimer, kArrowRepeatMs);
  }
  if (downDrawn && hitTest(arrows[1], row, col)) {
    scrollText(-1);
    downRepeatTicks = 0;
    startTimer(kDownRepeatTimer, kArrowRepeatMs);
  }
  mouseRow = row;
  mouseCol = col;
}

void MusicDisk::onMouseUp(int row, int col) {
  dragMode = 0;
  stopTimer(kUpRepeatTimer);
  stopTimer(kDownRepeatTimer);
  mouseRow = row;
  mouseCol = col;
}

void MusicDisk::onDoubleClick(int row, int col) {
  if (isOverKnob(row, col)) toggleMute();
  mouseRow = row;
  mouseCol = col;
}

void MusicDisk::onMouseMove(int row, int col, WParam keys) {
  if (dragMode) {
    if (keys & MK_LBUTTON) {
      // A move that leaves the volume where it is (sideways, or past an
      // end) changes nothing, so a mute made by the double click holds.
      const long wanted = static_cast<long>(volume) + mouseRow - row;
      const int v = wanted < 0 ? 0 : wanted > 100 ? 100 : static_cast<int>(wanted);
      if (v != volume) setVolume(v);
    } else
      dragMode = 0;
  }
  mouseRow = row;
  mouseCol = col;
  if (!hitTest(arrows[0], row, col) && !hitTest(arrows[1], row, col)) {
    stopTimer(kUpRepeatTimer);
    stopTimer(kDownRepeatTimer);
  }
  drawButtons(false);
  drawArrows();
}

}  // namespace lumi
