#pragma once
// The one application object: every picture, table, setting and piece of
// interface state of the musicdisk, and the operations on them.
#include <cstdint>

#include "app/platform_api.h"
#include "assets/content_tables.h"
#include "assets/image.h"
#include "audio/audio_api.h"

namespace lumi {

struct Point {
  std::int32_t row = 0;
  std::int32_t col = 0;
  friend Point operator-(Point a, Point b) { return {a.row - b.row, a.col - b.col}; }
  friend Point operator/(Point a, int d) { return {a.row / d, a.col / d}; }
  friend bool operator==(Point a, Point b) = default;
};

struct Rgb {
  std::int32_t r = 0, g = 0, b = 0;
  Rgb plus(int dr, int dg, int db) const { return {r + dr, g + dg, b + db}; }
  Rgb minus(int dr, int dg, int db) const { return {r - dr, g - dg, b - db}; }
  Rgb times(int k) const { return {r * k, g * k, b * k}; }
  Rgb shiftedRight(int bits) const { return {r >> bits, g >> bits, b >> bits}; }
  friend bool operator==(Rgb a, Rgb b) = default;
};

inline constexpr int kFrameRows = 268;
inline constexpr int kFrameCols = 421;
inline constexpr int kTrackCount = 8;
inline constexpr int kTrackFileCount = 7;
inline constexpr int kButtonCount = 7;
inline constexpr int kArrowCount = 2;

// Timer ids on the window.
inline constexpr std::uintptr_t kBlinkTimer = 1;
inline constexpr std::uintptr_t kUpRepeatTimer = 2;
inline constexpr std::uintptr_t kDownRepeatTimer = 3;
// Runs while a left piece fades out: its tick starts the waiting piece once
// the fade is over.
inline constexpr std::uintptr_t kFadeOutTimer = 4;
inline constexpr std::uint32_t kFadeOutCheckMs = 10;
inline constexpr std::uint32_t kArrowRepeatMs = 50;
// An auto-repeated track key (Left, Right, 1 to 7) changes the piece only
// when the last change came at least this long ago.
inline constexpr std::uint32_t kTrackKeyRepeatMs = 300;

class MusicDisk {
 public:
  MusicDisk(int rows, int cols);
  ~MusicDisk();
  MusicDisk(const MusicDisk&) = delete;
  MusicDisk& operator=(const MusicDisk&) = delete;

  // --- start-up content -------------------------------------------------
  // All start-up work on the embedded content, in start-up order: the
  // tables, every picture and control, the text view.
  void loadContent();
  void buildContentTables();
  void decodeShadowText(Image& target, const AssetRecord& record);
  // Decodes every picture and pre-composes every control, in start-up order.
  void decodePictures();
  // Derives textViewOrigin / textViewSize from the arrows and the first page.
  void deriveTextView();
  void prepareButton(Button& button, bool overPanel);
  void precompose(Image& image, int row, int col, bool overPanel);

  // --- start-up and shutdown ---------------------------------------------
  void selectBackEnd(char* windowTitle, WindowProc proc, bool forceGdi);
  int startAudio(WindowHandle window);
  [[noreturn]] void shutdown();
  void presentFrame();
  void closeBackEnd();

  // --- drawing -------------------------------------------------------------
  void restoreBackground(int row, int col, const Image& size);
  void drawKnobDot();
  // Where drawKnobDot puts the dot's top-left corner for the current volume.
  Point knobDotCorner() const;
  bool composeFrame();
  const Image* currentTextImage();

  // --- playback ------------------------------------------------------------
  void loadTrack(int index, const Image* outgoingText);
  void startPlayback();
  void togglePause();
  void blinkTick();
  // Starts the fade-out of the playing piece and returns at once; a fade
  // that runs already goes on, and a piece still waiting for it is freed
  // unheard. While the output is paused nothing is heard: the piece is
  // freed at once.
  void fadeOutAndFree();
  // The fade-out timer's tick: once the fade is over, frees the faded piece
  // and starts the piece that waits.
  void finishFadeOut();
  // Starts piece handle `channel` from silence up to the piece's volume.
  void startMusic(AudioHandle channel, int index);
  void stepTrack(int delta);
  void onModuleEnded();
  // Once a piece's text is in, on the description page: a piece the
  // programme itself moved to (a piece ending, the start after the intro)
  // that cannot play gives way to the next one that can; a piece the user
  // chose stays, silent, with its description.
  void moveOnIfUnplayable();
  // Whether piece `index`'s file is there and checks out (read, not played).
  bool trackFileChecksOut(int index);
  // The first piece after `from` in `direction` (+1 or -1, wrapping over the
  // seven pieces) whose file checks out; -1 when none does.
  int nextPlayableTrack(int from, int direction);
  void setVolume(int v);
  void toggleMute();
  void playBonusTrack();
  void showTrackList();
  void hideTrackList();

  // --- buttons, hover, cursor ----------------------------------------------
  bool isButtonVisible(int i, bool allStates) const;
  bool isButtonLit(int i) const;
  void drawButtons(bool allStates);
  int isOverButton(int row, int col);
  int isOverArrow(int row, int col);
  // Whether scroll arrow i is on screen now (drawn by drawArrows).
  bool isArrowDrawn(int i);
  int isOverKnob(int row, int col);
  int isOnListRow(int row, int col, int i);
  int isOverListEntry(int row, int col);
  void updateCursor();

  // --- description text ------------------------------------------------------
  int isScrollOffsetValid(int v);
  int scrollOffsetAfter(int n);
  void scrollText(int n);
  void scrollTextTo(int v);
  void drawArrows();
  void switchLanguage();

  // --- mouse -------------------------------------------------------------------
  void onMouseDown(int row, int col);
  void onMouseUp(int row, int col);
  void onDoubleClick(int row, int col);
  void onMouseMove(int row, int col, WParam keys);

  // --- state ---------------------------------------------------------------
  Image frame;  // whatever draws into it sets frameDrawnSinceCompose
  std::int32_t nativePresenterActive = 0;  // 1 while the native presenter is in use
  ImageSlot background;
  ImageSlot panel;
  ImageSlot panelMirror;
  ImageSlot introText;
  ImageSlot trackList;
  ImageSlot trackListLit;
  ImageSlot trackListView;
  ImageSlot knobDot;
  ImageSlot knobDotMuted;
  char title[kTextCapacity] = {0};

  std::int32_t transitionMs = 0;
  std::int32_t introMs = 0;
  std::int32_t blinkMs = 0;
  std::int32_t trackChangeMs = 0;
  std::int32_t trackStartMs = 0;
  std::int32_t volumeRampMs = 0;
  std::int32_t fadeOutMs = 0;
  std::int32_t exitFadeMs = 0;
  std::int32_t shadowColour = 0;

  TrackEntry* tracks = nullptr;
  std::int32_t trackCount = 0;
  std::int32_t currentTrack = 0;
  TrackFile* trackFiles = nullptr;
  std::int32_t trackFileCount = 0;
  Button* buttons = nullptr;
  std::int32_t buttonCount = 0;
  Button* arrows = nullptr;
  std::int32_t arrowCount = 0;

  std::int32_t paused = 0;
  std::int32_t blinkPhase = 0;
  std::int32_t playbackStarted = 0;
  Point knobCentre{86, 364};
  std::int32_t dragMode = 0;
  std::int32_t mouseRow = 0;
  std::int32_t mouseCol = 0;
  std::int32_t volume = 0;
  double knobAngleFull = 3.141592653589793 * 0.005555555555555556 * -45;
  double knobAngleZero = 3.141592653589793 * 0.005555555555555556 * 225;
  std::int32_t muted = 0;
  std::int32_t textScroll = 0;
  Point textViewOrigin{0, 0};
  Point textViewSize{0, 0};
  std::int32_t listTop = 70;
  std::int32_t listRowHeight = 18;
  std::int32_t language = 0;
  std::int32_t allPlayed = 0;
  // When the last track change finished; a held track key repeats no sooner
  // than kTrackKeyRepeatMs after it.
  std::uint32_t lastTrackChangeMs = 0;
  std::int32_t trackChanged = 0;
  // 1 while the piece was reached by the programme's own advance rather than
  // by the user's choice.
  std::int32_t programmeAdvance = 0;
  // Pieces whose last load gave nothing to play, and pieces whose problem
  // has been reported on stderr.
  std::int32_t trackUnplayable[kTrackCount] = {};
  std::int32_t trackProblemReported[kTrackCount] = {};
  CursorHandle cursorArrow = nullptr;
  CursorHandle cursorHand = nullptr;
  CursorHandle cursorSizeNS = nullptr;

  // Kept lower layers. At rest a frame's lower layers are the background,
  // buttons, knob dot and panel (`composedBase`); while the panel slides they
  // are the background, buttons and knob dot (`slideUnderlay`). Each copy
  // keeps what it was composed from; a frame whose lower layers match starts
  // from the copy instead of composing them afresh.
  struct BaseLayers {
    std::int32_t slide = 0;
    const Image* panelPicture = nullptr;
    Point dotCorner{-1, -1};
    const Image* dotImage = nullptr;
    const Image* buttonLooks[kButtonCount] = {};
    bool operator==(const BaseLayers&) const = default;
  };
  Image composedBase;
  BaseLayers composedBaseKey;
  std::int32_t composedBaseValid = 0;
  Image slideUnderlay;
  BaseLayers slideUnderlayKey;
  std::int32_t slideUnderlayValid = 0;

  // What the last composition left in the frame: the kept copy it started
  // from (`frameBase`, drawn with that copy's key) everywhere outside
  // `frameAbove`, where it drew the layers above. The next frame with the same
  // lower layers copies only that rectangle and its own back from the kept
  // copy. Drawing into the frame outside a composition sets
  // `frameDrawnSinceCompose`, which makes the frame unknown.
  const Image* frameBase = nullptr;
  PixelRect frameAbove;
  std::int32_t frameDrawnSinceCompose = 0;
  // Drops every kept layer: the next frame is composed from scratch.
  void forgetComposedLayers();
};

// --- process-wide values beside the application object ----------------------
// The services the core runs on: installed by the entry point (or by tests).
extern Platform* hostPlatform;
extern AudioLibrary* audioLibrary;
// The one application object the window procedure works on.
extern MusicDisk* theMusicDisk;

extern WindowHandle mainWindow;
extern AudioHandle musicChannel;
// The piece that was left, while its fade-out runs (0 when none runs).
// Meanwhile musicChannel, when not 0, is the next piece, loaded but silent
// until that fade ends, so that only the last of several quick choices plays.
extern AudioHandle fadingChannel;
extern std::int32_t upRepeatTicks;
extern std::int32_t downRepeatTicks;
extern std::int32_t scrollRepeatActive;
extern char errorText[kTextCapacity];
// Where the knob dot was drawn last; (-1, -1) before the first draw.
extern std::int32_t lastDotRow;
extern std::int32_t lastDotCol;

// The authors' web page, opened from the link row of the track list.
inline constexpr const char* kAuthorsWebAddress = "https://lumivorten.example/";

std::uintptr_t startTimer(std::uintptr_t id, std::uint32_t periodMs);
bool stopTimer(std::uintptr_t id);

// The window procedure of the one window.
LResult windowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

// Puts every process-wide value back to its start value (tests build many
// application objects in one process).
void resetProcessState();

}  // namespace lumi
