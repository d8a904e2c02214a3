/*
 * Turns SDL events into window messages with Windows-style codes and parameters. An owner attaches
 * a window and its SDL id, then passes each event to translate, which returns the resulting
 * messages and a paint flag; mouse and window events carrying another id are dropped. Key presses
 * and typed text both go through keys_, while pointer positions are converted from window to frame
 * coordinates. The pointer and button flags kept between events decide which button bits a message
 * carries and whether leaving the window is reported.
 */
#include "platform/sdl/event_translator.h"

#include "app/keyboard_layout.h"

namespace lumi::platform {

// Returns 0 for a key without a counterpart. The range tests rely on SDL numbering these keys
// consecutively: SDLK_F5 lies 4 past SDLK_F1 and so gives 116.
std::uint32_t virtualKeyFor(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<std::uint32_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<std::uint32_t>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + static_cast<std::uint32_t>(key - SDLK_F1);
  // Keypad 0 is handled in the switch below, because SDL places it after keypad 9 while its code
  // here, 96, comes before that of keypad 1.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + static_cast<std::uint32_t>(key - SDLK_KP_1);
  switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_SPACE: return 32;
    case SDLK_PRINTSCREEN: return 44;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_LGUI: return 91;
    case SDLK_RGUI: return 92;
    case SDLK_APPLICATION: return 93;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: return 111;
    case SDLK_NUMLOCKCLEAR: return 144;
    case SDLK_SCROLLLOCK: return 145;
    case SDLK_SEMICOLON: return 186;
    case SDLK_EQUALS: return 187;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: return 222;
    case SDLK_AUDIOPLAY: return VK_MEDIA_PLAY_PAUSE;
    case SDLK_AUDIONEXT: return VK_MEDIA_NEXT_TRACK;
    case SDLK_AUDIOPREV: return VK_MEDIA_PREV_TRACK;
    case SDLK_AUDIOSTOP: return VK_MEDIA_STOP;
    case SDLK_VOLUMEUP: return VK_VOLUME_UP;
    case SDLK_VOLUMEDOWN: return VK_VOLUME_DOWN;
    case SDLK_MUTE: case SDLK_AUDIOMUTE: return VK_VOLUME_MUTE;
    default: return 0;
  }
}

// Clears the pointer, button and key state, so nothing held or tracked in a previous window
// carries over. The client size is left as it was.
void EventTranslator::attach(WindowHandle window, std::uint32_t sdlWindowId) {
  window_ = window;
  sdlWindowId_ = sdlWindowId;
  pointerInside_ = false;
  leaveTracked_ = false;
  leftHeld_ = false;
  keys_.reset();
}

// With a null window, translate returns an empty result and trackLeave returns false until the
// next attach.
void EventTranslator::detach() {
  attach(nullptr, 0);
  setClientSize(0, 0);
}

void EventTranslator::setClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
}

LParam EventTranslator::pointerParam(int y, int x) const {
  // Rounded toward minus infinity, so that positions left of or above the
  // window stay outside the frame.
  auto frame = [this](int v) { return v >= 0 ? v / scale_ : -((-v + scale_ - 1) / scale_); };
  // With scale_ 2 and originX_ 10, x = 9 gives v = -1 and frame column -1; plain division would
  // give 0, a column inside the frame. x = 7 gives -2.
  return makePointerParam(frame(y - originY_), frame(x - originX_));
}

// Returns true when the pointer is already outside, in which case no leave message is armed.
// Otherwise it arms one WM_MOUSELEAVE, which translate sends when SDL reports the pointer leaving.
bool EventTranslator::trackLeave() {
  if (window_ == nullptr) return false;
  if (!pointerInside_) {
    leaveTracked_ = false;
    return true;
  }
  leaveTracked_ = true;
  return false;
}

EventTranslator::Result EventTranslator::translate(const SDL_Event& event) {
  Result r;
  if (window_ == nullptr) return r;
  // Taken before the event changes leftHeld_, so only the right-press and wheel cases use it;
  // neither of them alters the left button.
  const WParam buttons = leftHeld_ ? MK_LBUTTON : 0;
  switch (event.type) {
    case SDL_KEYDOWN: {
      if (!forThisWindowKeyboard(event.key.windowID)) break;
      KeyPress key;
      key.virtualKey = virtualKeyFor(event.key.keysym.sym);
      key.scanCode = static_cast<std::uint8_t>(event.key.keysym.scancode & 0xFF);
      key.repeat = event.key.repeat != 0;
      key.alt = (event.key.keysym.mod & KMOD_ALT) != 0;
      key.ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
      r.add(keys_.pressed(window_, key));
      break;
    }
    case SDL_TEXTINPUT: {
      if (!forThisWindowKeyboard(event.text.windowID)) break;
      r.add(keys_.typed(window_, event.text.text));
      break;
    }
    case SDL_MOUSEMOTION: {
      // Mouse events that SDL synthesizes from touches carry SDL_TOUCH_MOUSEID and are skipped
      // here, as in the other mouse cases.
      if (event.motion.windowID != sdlWindowId_ || event.motion.which == SDL_TOUCH_MOUSEID) break;
      // Refreshed from the event's own button mask before the bounds test, so even motion that is
      // then dropped corrects a stale flag.
      leftHeld_ = (event.motion.state & SDL_BUTTON_LMASK) != 0;
      // Without capture a window hears of the pointer only over its client
      // area; SDL also reports motion that ends outside it.
      if (event.motion.x < 0 || event.motion.y < 0 ||
          (clientWidth_ > 0 && event.motion.x >= clientWidth_) ||
          (clientHeight_ > 0 && event.motion.y >= clientHeight_)) {
        // pointerInside_ stays unchanged here; only the window's leave event clears it. A client
        // size of 0 switches off the upper bound on that axis.
        break;
      }
      pointerInside_ = true;
      r.add(Message{window_, WM_MOUSEMOVE, leftHeld_ ? MK_LBUTTON : 0,
                    pointerParam(event.motion.y, event.motion.x)});
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      if (event.button.windowID != sdlWindowId_ || event.button.which == SDL_TOUCH_MOUSEID) break;
      LParam lp = pointerParam(event.button.y, event.button.x);
      pointerInside_ = true;
      if (event.button.button == SDL_BUTTON_LEFT) {
        leftHeld_ = true;
        // As for a window class with CS_DBLCLKS: the second press of a double
        // click comes as the double-click message, a third as a plain press.
        bool second = event.button.clicks >= 2 && event.button.clicks % 2 == 0;
        // Click counts 1, 2, 3, 4 give plain, double, plain, double.
        r.add(Message{window_, second ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, lp});
      } else if (event.button.button == SDL_BUTTON_RIGHT) {
        // The second press of a right double click is the double-click
        // message, as for a class with CS_DBLCLKS.
        bool second = event.button.clicks >= 2 && event.button.clicks % 2 == 0;
        r.add(Message{window_, second ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, buttons | 2, lp});
      }
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      if (event.button.windowID != sdlWindowId_ || event.button.which == SDL_TOUCH_MOUSEID) break;
      // Only the left button's release produces a message.
      if (event.button.button == SDL_BUTTON_LEFT) {
        leftHeld_ = false;
        r.add(Message{window_, WM_LBUTTONUP, 0, pointerParam(event.button.y, event.button.x)});
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.windowID != sdlWindowId_ || event.wheel.which == SDL_TOUCH_MOUSEID) break;
      int notches = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      const int step = notches > 0 ? 120 : -120;
      const LParam lp = pointerParam(event.wheel.mouseY, event.wheel.mouseX);
      // One message per notch: y = -3 gives three messages of -120 each. When y is 0, as in purely
      // horizontal scrolling, the loop does not run and the step is unused.
      for (int n = notches > 0 ? notches : -notches; n > 0; --n) {
        r.add(Message{window_, WM_MOUSEWHEEL, makeWheelParam(step, buttons), lp});
      }
      break;
    }
    case SDL_WINDOWEVENT: {
      if (event.window.windowID != sdlWindowId_) break;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_ENTER:
          pointerInside_ = true;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          pointerInside_ = false;
          // A release outside the window may never be reported, so the button counts as up; the
          // next motion event sets it again if it is still held.
          leftHeld_ = false;
          if (leaveTracked_) {
            // Disarmed before sending, so each trackLeave call yields at most one leave message.
            leaveTracked_ = false;
            r.add(Message{window_, WM_MOUSELEAVE, 0, 0});
          }
          break;
        case SDL_WINDOWEVENT_CLOSE:
          r.add(Message{window_, WM_CLOSE, 0, 0});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          // Exposure sets a flag in the result instead of adding a message.
          r.paint = true;
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  return r;
}

}  // namespace lumi::platform
