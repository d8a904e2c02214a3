// Which buttons show on which page, how they are lit, and the pointer's shape.
#include <cmath>

#include "app/music_disk.h"
#include "gfx/blend.h"
#include "screens/transition.h"

namespace lumi {

// The allStates flag skips only the match between button and page: a disabled button stays hidden,
// and so does button 6 until allPlayed is set. Buttons 5 and 6 belong to the list state, all
// others to the remaining states.
bool MusicDisk::isButtonVisible(int i, bool allStates) const {
  const Button& b = buttons[i];
  if (!b.enabled) return false;
  if (i == 6 && !allPlayed) return false;
  if (allStates) return true;
  bool listButton = i == 5 || i == 6;
  return listButton == isListState();
}

bool MusicDisk::isButtonLit(int i) const {
  // While paused, button 1 follows blinkPhase alone, so hovering does not light it.
  if (i == 1 && paused) return blinkPhase == 1;
  return hitTest(buttons[i], mouseRow, mouseCol);
}

void MusicDisk::drawButtons(bool allStates) {
  frameDrawnSinceCompose = 1;
  if (dragMode) return;
  for (int i = 0; i < buttonCount; ++i) {
    if (!isButtonVisible(i, allStates)) continue;
    const Button& b = buttons[i];
    frame.view(b.row, b.col).paste(isButtonLit(i) ? b.litImage : b.unlitImage);
  }
}

int MusicDisk::isOverButton(int row, int col) {
  for (int i = 0; i < buttonCount; ++i)
    if (isButtonVisible(i, false) && hitTest(buttons[i], row, col)) return 1;
  return 0;
}

int MusicDisk::isOverArrow(int row, int col) {
  for (int i = 0; i < arrowCount; ++i)
    if (isArrowDrawn(i) && hitTest(arrows[i], row, col)) return 1;
  return 0;
}

int MusicDisk::isOverKnob(int row, int col) {
  if (transition.state != TextShown) return 0;
  // Widening before the subtraction keeps the squares from overflowing int. The limit is strict:
  // an offset of 12 rows and 16 columns is exactly 20 away and misses.
  long long dr = static_cast<long long>(row) - knobCentre.row;
  long long dc = static_cast<long long>(col) - knobCentre.col;
  return std::sqrt(static_cast<double>(dr * dr + dc * dc)) < 20.0 ? 1 : 0;
}

int MusicDisk::isOnListRow(int row, int col, int i) {
  if (transition.state != ListShown) return 0;
  long offset = static_cast<long>(row) - (listTop + static_cast<long>(i) * listRowHeight);
  // The half-open range gives a shared boundary pixel row to the lower entry only, so no point
  // hits two entries.
  return offset >= 0 && offset < listRowHeight && col >= 220 && col < 400 ? 1 : 0;
}

int MusicDisk::isOverListEntry(int row, int col) {
  // Tracks use rows 0 to trackCount - 2 and the link uses row trackCount; row trackCount - 1 is
  // not tested.
  for (int i = 0; i <= trackCount - 2; ++i)
    if (isOnListRow(row, col, i)) return 1;
  return isOnListRow(row, col, trackCount);
}

void MusicDisk::updateCursor() {
  const int row = mouseRow, col = mouseCol;
  CursorHandle cursor = cursorArrow;
  // Testing dragMode as well keeps the resize shape when a drag leaves the knob.
  if (isOverKnob(row, col) || dragMode)
    cursor = cursorSizeNS;
  else if (isOverButton(row, col) || isOverArrow(row, col) || isOverListEntry(row, col))
    cursor = cursorHand;
  hostPlatform->setCursor(cursor);
}

}  // namespace lumi
