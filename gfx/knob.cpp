// The volume knob's indicator dot, and restoring background rectangles.
#include <algorithm>
#include <cmath>

#include "app/music_disk.h"
#include "gfx/blend.h"

namespace lumi {

// Copies a rectangle of the background with its corner at (row, col) into the frame. It is cut to
// whatever the frame, the background and size all cover; a negative corner restores nothing.
void MusicDisk::restoreBackground(int row, int col, const Image& size) {
  frameDrawnSinceCompose = 1;
  if (row < 0 || col < 0) return;
  const Image& bg = background.image;
  int rows = std::min({frame.rows - row, bg.rows - row, size.rows});
  int cols = std::min({frame.cols - col, bg.cols - col, size.cols});
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) frame.at(row + i, col + j) = bg.at(row + i, col + j);
}

Point MusicDisk::knobDotCorner() const {
  const Image& dot = muted ? knobDotMuted.image : knobDot.image;
  // Linear in the volume: 0 gives knobAngleZero, 100 gives knobAngleFull and 50 the angle midway.
  double angle = knobAngleZero - (knobAngleZero - knobAngleFull) * (volume * 0.01);
  Point base = knobCentre - Point{dot.rows / 2, (dot.cols + 1) / 2};
  // The sine is subtracted because rows grow downward.
  return {static_cast<int>(base.row - 15.0 * std::sin(angle)),
          static_cast<int>(15.0 * std::cos(angle) + base.col)};
}

void MusicDisk::drawKnobDot() {
  frameDrawnSinceCompose = 1;
  const Image& dot = muted ? knobDotMuted.image : knobDot.image;
  const Point corner = knobDotCorner();
  const int dotRow = corner.row, dotCol = corner.col;
  // The old dot is erased before the new one is blended, since the two rectangles can overlap.
  if (lastDotRow != -1 && lastDotCol != -1) restoreBackground(lastDotRow, lastDotCol, dot);
  if (dotRow >= 0 && dotCol >= 0) blendImage(frame, dotRow, dotCol, dot);
  lastDotRow = dotRow;
  lastDotCol = dotCol;
}

}  // namespace lumi
