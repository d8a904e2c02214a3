/*
 * Defines the process-wide values and sets up and frees the application object. The constructor
 * only allocates the tables and loads the cursors; loadContent must run afterwards to fill them.
 */
#include "app/music_disk.h"

#include "screens/transition.h"

namespace lumi {

Platform* hostPlatform = nullptr;
AudioLibrary* audioLibrary = nullptr;
MusicDisk* theMusicDisk = nullptr;

WindowHandle mainWindow = nullptr;
AudioHandle musicChannel = 0;
AudioHandle fadingChannel = 0;
std::int32_t upRepeatTicks = 0;
std::int32_t downRepeatTicks = 0;
std::int32_t scrollRepeatActive = 0;
char errorText[kTextCapacity] = {0};
std::int32_t lastDotRow = -1;
std::int32_t lastDotCol = -1;

MusicDisk::MusicDisk(int rows, int cols) : frame(rows, cols) {
  tracks = new TrackEntry[kTrackCount];
  trackCount = kTrackCount;
  trackFiles = new TrackFile[kTrackFileCount];
  trackFileCount = kTrackFileCount;
  buttons = new Button[kButtonCount];
  buttonCount = kButtonCount;
  arrows = new Button[kArrowCount];
  arrowCount = kArrowCount;
  // hostPlatform has to be installed before construction, or the cursor handles stay null.
  if (hostPlatform) {
    cursorArrow = hostPlatform->loadCursor(CursorShape::Arrow);
    cursorHand = hostPlatform->loadCursor(CursorShape::Hand);
    cursorSizeNS = hostPlatform->loadCursor(CursorShape::SizeNS);
  }
}

// The order matters: the text view is derived from the arrows and first page, which the earlier
// steps prepare.
void MusicDisk::loadContent() {
  buildContentTables();
  decodePictures();
  deriveTextView();
}

MusicDisk::~MusicDisk() {
  delete[] arrows;
  delete[] buttons;
  delete[] trackFiles;
  delete[] tracks;
}

// Only clears the values: handles are zeroed without being closed or freed. hostPlatform,
// audioLibrary and theMusicDisk are left as they are.
void resetProcessState() {
  mainWindow = nullptr;
  musicChannel = 0;
  fadingChannel = 0;
  upRepeatTicks = 0;
  downRepeatTicks = 0;
  scrollRepeatActive = 0;
  errorText[0] = '\0';
  lastDotRow = -1;
  lastDotCol = -1;
  resetAnimationPacing();
  transition.state = 0;
  transition.startTime = 0;
  transition.durationMs = 0;
  transition.target = &transition.emptyImage;
}

}  // namespace lumi
