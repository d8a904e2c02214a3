/*
 * Holds the waiting window messages in one deque that posted input, paint requests and timer ticks
 * feed, and hands them out oldest first. One mutex guards the deque, the timers and the list of
 * windows with a paint waiting; each public method locks it itself. paintWaiting_ and tickWaiting
 * keep paints and ticks from piling up, so taking a message out must also clear its mark. The
 * caller passes the time in, and both take methods first turn due timers into messages.
 */
#include "platform/sdl/message_queue.h"

#include <algorithm>

namespace lumi::platform {

namespace {
// Signed distance from b to a on the wrapping 32-bit millisecond clock.
std::int32_t msAfter(std::uint32_t a, std::uint32_t b) {
  // The subtraction wraps, so the order survives the clock's overflow: a = 5 and b = 0xFFFFFFFB
  // give 10. The sign is right only while the two times lie less than 2^31 ms (about 24.8 days)
  // apart.
  return static_cast<std::int32_t>(a - b);
}
}  // namespace

void MessageQueue::post(const Message& msg) {
  std::lock_guard<std::mutex> lock(mutex_);
  // As on Windows, the window hears where the pointer is now, not every
  // point it passed: a move replaces one with the same buttons that waits
  // last in the queue.
  if (msg.message == WM_MOUSEMOVE && !messages_.empty()) {
    Message& last = messages_.back();
    // Only the last entry is compared, so a button message between two moves keeps both moves and
    // their order.
    if (last.message == WM_MOUSEMOVE && last.window == msg.window && last.wParam == msg.wParam) {
      last = msg;
      return;
    }
  }
  messages_.push_back(msg);
}

void MessageQueue::postPaint(WindowHandle window) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(paintWaiting_.begin(), paintWaiting_.end(), window) != paintWaiting_.end()) {
    return;
  }
  paintWaiting_.push_back(window);
  messages_.push_back(Message{window, WM_PAINT, 0, 0});
}

void MessageQueue::validate(WindowHandle window) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto waiting = std::find(paintWaiting_.begin(), paintWaiting_.end(), window);
  if (waiting == paintWaiting_.end()) return;
  paintWaiting_.erase(waiting);
  messages_.erase(std::remove_if(messages_.begin(), messages_.end(),
                                 [window](const Message& m) {
                                   return m.window == window && m.message == WM_PAINT;
                                 }),
                  messages_.end());
}

std::uintptr_t MessageQueue::setTimer(WindowHandle window, std::uintptr_t id,
                                      std::uint32_t periodMs, std::uint32_t nowMs) {
  if (id == 0) id = 1;
  // A period of 0 would leave the timer due at every moment and hold msUntilNextTimer at 0.
  if (periodMs == 0) periodMs = 1;
  std::lock_guard<std::mutex> lock(mutex_);
  for (Timer& t : timers_) {
    if (t.window == window && t.id == id) {
      // tickWaiting stays as it is: a tick queued before the restart is still in the deque, and
      // clearing the flag would let a second one join it.
      t.periodMs = periodMs;
      t.nextDueMs = nowMs + periodMs;
      return id;
    }
  }
  timers_.push_back(Timer{window, id, periodMs, nowMs + periodMs, false});
  return id;
}

bool MessageQueue::killTimer(WindowHandle window, std::uintptr_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto timer = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) {
    return t.window == window && t.id == id;
  });
  if (timer == timers_.end()) return false;
  timers_.erase(timer);
  messages_.erase(std::remove_if(messages_.begin(), messages_.end(),
                                 [&](const Message& m) {
                                   return m.window == window && m.message == WM_TIMER &&
                                          m.wParam == id;
                                 }),
                  messages_.end());
  return true;
}

void MessageQueue::generateTimerTicks(std::uint32_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Timer& t : timers_) {
    if (msAfter(nowMs, t.nextDueMs) < 0) continue;
    if (!t.tickWaiting) {
      t.tickWaiting = true;
      messages_.push_back(Message{t.window, WM_TIMER, t.id, 0});
    }
    // Ticks that were missed are not made up for: the next one is due a
    // period after the one just handled, or a period from now when the
    // thread was away for longer than that.
    t.nextDueMs += t.periodMs;
    // With a period of 100 due at 1000, handling at 1030 gives 1100; handling at 1450 finds 1100
    // already past and gives 1550.
    if (msAfter(nowMs, t.nextDueMs) >= 0) t.nextDueMs = nowMs + t.periodMs;
  }
}

std::int64_t MessageQueue::msUntilNextTimer(std::uint32_t nowMs) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t best = -1;
  for (const Timer& t : timers_) {
    // An overdue timer counts as 0, so its negative distance cannot be mistaken for "no timer".
    std::int64_t wait = std::max<std::int32_t>(0, msAfter(t.nextDueMs, nowMs));
    if (best < 0 || wait < best) best = wait;
  }
  return best;
}

// Without this reset a timer would queue one tick and then stay silent, and postPaint would refuse
// the window's next paint.
void MessageQueue::noteRemoved(const Message& msg) {
  if (msg.message == WM_TIMER) {
    for (Timer& t : timers_) {
      if (t.window == msg.window && t.id == msg.wParam) t.tickWaiting = false;
    }
  } else if (msg.message == WM_PAINT) {
    auto waiting = std::find(paintWaiting_.begin(), paintWaiting_.end(), msg.window);
    if (waiting != paintWaiting_.end()) paintWaiting_.erase(waiting);
  }
}

bool MessageQueue::take(std::uint32_t nowMs, Message& out) {
  // Must run before the lock below: it locks the same mutex, which is not recursive.
  generateTimerTicks(nowMs);
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.empty()) return false;
  out = messages_.front();
  messages_.pop_front();
  noteRemoved(out);
  return true;
}

bool MessageQueue::takeFor(WindowHandle window, std::uint32_t nowMs, Message& out,
                           std::uint32_t leave) {
  generateTimerTicks(nowMs);
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(messages_.begin(), messages_.end(), [window, leave](const Message& m) {
    return m.window == window && (leave == 0 || m.message != leave);
  });
  if (found == messages_.end()) return false;
  out = *found;
  messages_.erase(found);
  noteRemoved(out);
  return true;
}

std::size_t MessageQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

}  // namespace lumi::platform
