// The window procedure: maps every message to the operation that handles it,
// then updates the cursor and presents the frame.
#include "app/music_disk.h"
#include "screens/transition.h"

namespace lumi {

namespace {

// The shared ending of handlers that may have changed the picture. Input that is ignored returns 0
// directly and costs no redraw.
LResult finish(MusicDisk& d) {
  d.updateCursor();
  d.presentFrame();
  return 0;
}

// Left and right are left out because they change the piece, and so they still work while a scroll
// arrow is held.
bool isScrollKey(WParam key) {
  return key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP ||
         key == VK_DOWN;
}

// An auto-repeat of a held track key that comes too soon after the last
// change: dropped, so that repeats which waited during a change's fade do not
// pile up into more changes.
bool isEarlyTrackRepeat(const MusicDisk& d, LParam lp) {
  // A fresh press has the repeat bit clear and passes however soon it comes. trackChanged guards
  // the time below, which means nothing before the first change.
  if ((lp & kKeyRepeatBit) == 0 || !d.trackChanged) return false;
  return hostPlatform->timeMs() - d.lastTrackChangeMs < kTrackKeyRepeatMs;
}

LResult onKeyDown(MusicDisk& d, WParam key, LParam lp) {
  if (key == VK_ESCAPE) d.shutdown();
  // Keys that scroll are dropped while an arrow's repeat timer runs.
  if (isScrollKey(key) && scrollRepeatActive) return 0;
  if ((key == VK_LEFT || key == VK_RIGHT) && isEarlyTrackRepeat(d, lp)) return 0;
  switch (key) {
    case VK_LEFT:
      d.stepTrack(-1);
      break;
    case VK_RIGHT:
      d.stepTrack(+1);
      break;
    case VK_UP:
      // Positive amounts go toward the start of the text and negative ones toward its end.
      d.scrollText(+1);
      break;
    case VK_DOWN:
      d.scrollText(-1);
      break;
    case VK_PRIOR:
      d.scrollText(+19);
      break;
    case VK_NEXT:
      d.scrollText(-19);
      break;
    case VK_HOME:
      d.scrollTextTo(0);
      break;
    case VK_END:
      // The position that puts the last row at the bottom of the view: a 500-row text in a 200-row
      // view gives 200 - 500 = -300.
      d.scrollTextTo(d.textViewSize.row - transition.target->rows);
      break;
    default:
      return 0;
  }
  return finish(d);
}

LResult onChar(MusicDisk& d, WParam ch, LParam lp) {
  // Digits change the piece too, so their auto-repeats are held back like those of the left and
  // right keys.
  if (ch >= '1' && ch <= '7' && isEarlyTrackRepeat(d, lp)) return 0;
  switch (ch) {
    case ' ':
      d.togglePause();
      break;
    case '+':
    case '=':
      d.setVolume(d.volume + 5);
      break;
    case '-':
      d.setVolume(d.volume - 5);
      break;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
      // stepTrack takes a distance, so the digit is turned into one: with currentTrack 4, '2'
      // gives 1 - 4 = -3. Digits do nothing while currentTrack is outside the table.
      if (d.currentTrack >= 0 && d.currentTrack < d.trackCount)
        d.stepTrack(static_cast<int>(ch - '1') - d.currentTrack);
      break;
    case 'd':
    case 'i':
      d.hideTrackList();
      break;
    case 'l':
      d.switchLanguage();
      break;
    case 'm':
      d.toggleMute();
      break;
    case 'p':
      d.showTrackList();
      break;
    default:
      return 0;
  }
  return finish(d);
}

LResult onTimer(MusicDisk& d, WParam id) {
  switch (id) {
    case kBlinkTimer:
      d.blinkTick();
      return finish(d);
    case kUpRepeatTimer: {
      // The count is read before it is raised. Starting from 0, the first six ticks (0 to 5) only
      // wait and the seventh scrolls, which gives a held arrow a pause before it repeats.
      std::int32_t t = upRepeatTicks;
      upRepeatTicks = t + 1;
      if (t <= 5) return 0;
      d.scrollText(+1);
      return finish(d);
    }
    // The same delay as for the up arrow, with its own counter and the opposite direction.
    case kDownRepeatTimer: {
      std::int32_t t = downRepeatTicks;
      downRepeatTicks = t + 1;
      if (t <= 5) return 0;
      d.scrollText(-1);
      return finish(d);
    }
    case kFadeOutTimer:
      d.finishFadeOut();
      return 0;
    default:
      return 0;
  }
}

}  // namespace

LResult windowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
  // Read for every message, WM_CREATE included, so the global must be set before a presenter opens
  // the window.
  MusicDisk& d = *theMusicDisk;
  const int row = pointerRow(lParam);
  const int col = pointerCol(lParam);
  switch (message) {
    case WM_CREATE:
      hostPlatform->setCursor(d.cursorArrow);
      return 0;
    case WM_PAINT:
      if (d.nativePresenterActive) {
        hostPlatform->repaintNative();
        hostPlatform->defaultWindowProc(window, message, wParam, lParam);
      } else {
        hostPlatform->paintCompat();
      }
      return 0;
    case WM_CLOSE:
      // shutdown ends the process, so control does not run on into the key case below.
      d.shutdown();
    case WM_KEYDOWN:
      return onKeyDown(d, wParam, lParam);
    case WM_CHAR:
      return onChar(d, wParam, lParam);
    case WM_TIMER:
      return onTimer(d, wParam);
    case WM_MOUSEMOVE:
      d.onMouseMove(row, col, wParam);
      d.updateCursor();
      d.presentFrame();
      // One request yields one WM_MOUSELEAVE, so it is made again on each move.
      hostPlatform->trackMouseLeave(window);
      return 0;
    case WM_LBUTTONDOWN:
      d.onMouseDown(row, col);
      return finish(d);
    case WM_LBUTTONUP:
      d.onMouseUp(row, col);
      return finish(d);
    case WM_LBUTTONDBLCLK:
      // With CS_DBLCLKS the second press of a quick pair arrives as this message instead of
      // WM_LBUTTONDOWN. It is handled as a press first, so fast clicking on a control loses no
      // click.
      d.onMouseDown(row, col);
      d.onDoubleClick(row, col);
      return finish(d);
    case WM_RBUTTONDOWN:
      // The right button opens the track list from the intro or a text and closes it when shown.
      // In the other transition states it does nothing.
      if (transition.state == IntroHold || transition.state == TextShown) {
        d.showTrackList();
        return finish(d);
      }
      if (transition.state == ListShown) {
        d.hideTrackList();
        return finish(d);
      }
      return 0;
    case WM_MOUSEWHEEL: {
      // The cast restores the sign: a turn of -120 travels as 0xFF88 and comes back as -120. Only
      // the sign is used, so a message scrolls one step however large its turn.
      int delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
      if (delta > 0 && !scrollRepeatActive) d.scrollText(+1);
      if (delta < 0 && !scrollRepeatActive) d.scrollText(-1);
      return finish(d);
    }
    case WM_MOUSELEAVE:
      // A position outside the window with no button held stands for the pointer having left.
      d.onMouseMove(-1, -1, 0);
      return finish(d);
    case moduleEndMessage:
      // The report of a module that was freed since (a change overtook its
      // end) is stale.
      if (static_cast<AudioHandle>(wParam) != musicChannel || musicChannel == 0) return 0;
      d.onModuleEnded();
      return finish(d);
    case animateMessage:
      animationStep();
      return 0;
    default:
      return hostPlatform->defaultWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace lumi
