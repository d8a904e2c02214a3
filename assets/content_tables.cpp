/*
 * Keeps the fixed values of the pieces and controls and copies them into a MusicDisk's tables.
 * Values, asset pointers and checksums are matched by index alone, so a row moved here must move
 * in the asset arrays and checksum table too. Pictures are not decoded here; only pointers to
 * their records are stored.
 */
#include "assets/content_tables.h"

#include "app/music_disk.h"
#include "assets/asset_table.h"
#include "assets/track_checksums.h"

namespace lumi {

namespace {

struct TrackInfo {
  int targetVolume;
  const char* path;  // as the track-file table keeps it
};

// The eighth entry has a volume and text pages but no module file, hence the null path.
constexpr TrackInfo kTrackInfo[kTrackCount] = {
    {80, "music\\1 - Copper Morning.mod"},   {75, "music\\2 - Paper Lanterns.mod"},
    {78, "music\\3 - Northbound Signal.mod"}, {60, "music\\4 - Glasshouse.mod"},
    {95, "music\\5 - Lumen Drift.mod"},       {100, "music\\6 - Rust and Velvet.mod"},
    {68, "music\\7 - Last Tram Home.mod"},    {80, nullptr},
};

struct ControlPlace {
  int row, col;
};
constexpr ControlPlace kButtonPlaces[kButtonCount] = {
    {237, 280}, {237, 314}, {237, 344}, {228, 374}, {174, 384}, {218, 20}, {174, 10}};
constexpr ControlPlace kArrowPlaces[kArrowCount] = {{4, 222}, {253, 222}};

}  // namespace

const char* trackFileTablePath(int index) {
  if (index < 0 || index >= kTrackFileCount) return nullptr;
  return kTrackInfo[index].path;
}

void makeButton(Button& button, int row, int col, const AssetRecord* litAsset,
                const AssetRecord* unlitAsset) {
  button.enabled = 1;
  button.row = row;
  button.col = col;
  button.litAsset = litAsset;
  button.unlitAsset = unlitAsset;
}

void MusicDisk::buildContentTables() {
  copyText(title, "Lumivorten musicdisk");

  transitionMs = 800;
  introMs = 6000;
  blinkMs = 400;
  trackChangeMs = 700;
  trackStartMs = 400;
  volumeRampMs = 20;
  fadeOutMs = 200;
  exitFadeMs = 400;
  // The top byte must stay 0, because decodeShadowTextWith ORs this value with an alpha in bits 24
  // to 31.
  shadowColour = 0x262720;

  // Both limits are checked, so neither the disk's table nor the constant one is overrun if their
  // sizes differ.
  for (int i = 0; i < trackCount && i < kTrackCount; ++i) {
    tracks[i].targetVolume = kTrackInfo[i].targetVolume;
    tracks[i].textAssets[0] = trackTextAssets[i][0];
    tracks[i].textAssets[1] = trackTextAssets[i][1];
  }
  // Stops at kTrackFileCount, which keeps the null path of the last entry away from copyText.
  for (int i = 0; i < trackFileCount && i < kTrackFileCount; ++i) {
    trackFiles[i].expectedCrc = kTrackFileCrc[i];
    copyText(trackFiles[i].path, kTrackInfo[i].path);
  }
  for (int i = 0; i < buttonCount && i < kButtonCount; ++i)
    makeButton(buttons[i], kButtonPlaces[i].row, kButtonPlaces[i].col, buttonLitAssets[i],
               buttonUnlitAssets[i]);
  for (int i = 0; i < arrowCount && i < kArrowCount; ++i)
    makeButton(arrows[i], kArrowPlaces[i].row, kArrowPlaces[i].col, arrowLitAssets[i],
               arrowUnlitAssets[i]);
}

}  // namespace lumi
