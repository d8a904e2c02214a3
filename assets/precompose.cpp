// Start-up decoding of every picture and the pre-composition of the controls
// over the background (and, for the scroll arrows, over the paper panel).
#include <algorithm>

#include "app/music_disk.h"
#include "assets/asset_table.h"
#include "assets/decoders.h"
#include "gfx/blend.h"

namespace lumi {

// Turns the asset records into ready-to-draw Images and bakes each enabled control's two looks
// together with what lies behind them. decodePictures runs the whole sequence: background and
// panel come first because precompose reads both when it composes a control. The compositing
// happens in the shared frame, so frame needs storage beforehand and loses what it held under each
// control. deriveTextView reads image sizes, so it has to follow the decoding.
void MusicDisk::precompose(Image& image, int row, int col, bool overPanel) {
  const Image& bg = background.image;
  // Clips to the background's lower and right edges: a look 32 rows high at row 470 of a 480-row
  // background gives h = 10. Rows and columns past the clip keep their decoded pixels.
  int h = std::min(image.rows, bg.rows - row);
  int w = std::min(image.cols, bg.cols - col);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) frame.at(row + i, col + j) = bg.at(row + i, col + j);
  if (overPanel) {
    // The panel rests at the frame's corner: only its part under the look
    // is blended (each pixel of a blend is its own).
    const int ph = std::min(h, panel.image.rows - row), pw = std::min(w, panel.image.cols - col);
    if (ph > 0 && pw > 0) {
      Image part(ph, pw);
      for (int i = 0; i < ph; ++i)
        for (int j = 0; j < pw; ++j) part.at(i, j) = panel.image.at(row + i, col + j);
      blendImageFaded(frame, row, col, ph, pw, 0, 0, part, 256);
    }
  }
  int cols = std::min(image.cols - std::max(-col, 0), frame.cols - std::max(col, 0));
  blendImageFaded(frame, row, col, std::min(frame.rows - row, image.rows), cols, 0, 0, image, 256);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) image.at(i, j) = frame.at(row + i, col + j);
}

void MusicDisk::prepareButton(Button& button, bool overPanel) {
  // Decoding rewrites the pixels from the record, so each composition starts from the bare look;
  // both asset pointers must be set.
  decodeArgb32(button.litImage, *button.litAsset);
  decodeArgb32(button.unlitImage, *button.unlitAsset);
  precompose(button.litImage, button.row, button.col, overPanel);
  precompose(button.unlitImage, button.row, button.col, overPanel);
}

void MusicDisk::decodePictures() {
  decodeRgb24(background.image, backgroundAsset);
  decodeArgb32(panel.image, panelAsset);
  panelMirror.image.allocate(panel.image.rows, panel.image.cols);
  for (int r = 0; r < panel.image.rows; ++r)
    for (int c = 0; c < panel.image.cols; ++c)
      panelMirror.image.at(r, c) = panel.image.at(r, panel.image.cols - 1 - c);
  decodeShadowText(introText.image, introTextAsset);
  decodeShadowText(trackList.image, trackListAsset);
  decodeShadowText(trackListLit.image, trackListLitAsset);
  // The slot assignment below copies into existing storage, so the view needs its own first.
  trackListView.image.allocate(trackList.image.rows, trackList.image.cols);
  trackListView = trackList;
  decodeArgb32(knobDot.image, knobDotAsset);
  decodeArgb32(knobDotMuted.image, knobDotMutedAsset);
  for (int i = 0; i < trackCount; ++i)
    for (int lang = 0; lang < 2; ++lang)
      if (tracks[i].textAssets[lang]) decodeShadowText(tracks[i].textImages[lang], *tracks[i].textAssets[lang]);
  for (int i = 0; i < buttonCount; ++i)
    if (buttons[i].enabled) prepareButton(buttons[i], false);
  for (int i = 0; i < arrowCount; ++i)
    if (arrows[i].enabled) prepareButton(arrows[i], true);
}

void MusicDisk::deriveTextView() {
  if (trackCount <= 0) return;
  const Image& firstPage = tracks[0].textImages[0];
  textViewOrigin.row = arrows[0].row;
  // Centres the page between column 0 and the up arrow: arrow column 400 and page width 300 give
  // 50.
  textViewOrigin.col = (arrows[0].col - firstPage.cols) / 2;
  textViewSize.row = arrows[1].row + arrows[1].unlitImage.rows - arrows[0].row;
  textViewSize.col = firstPage.cols;
}

}  // namespace lumi
