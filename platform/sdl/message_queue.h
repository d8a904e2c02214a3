#pragma once
// The window's message queue and its timers, without any system calls: the
// SDL layer feeds it translated input and reads from it, tests drive it with
// their own clock. Posting is thread-safe; timers are handled on the window
// thread only.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "app/platform_api.h"

namespace lumi::platform {

class MessageQueue {
 public:
  // Appends a message; safe from any thread. A pointer move replaces a move
  // of the same window and buttons that waits last in the queue.
  void post(const Message& msg);
  // Appends one WM_PAINT for the window unless one already waits.
  void postPaint(WindowHandle window);
  // Drops a waiting WM_PAINT (the window was painted meanwhile).
  void validate(WindowHandle window);

  // Starts or restarts timer `id` of `window`; the first tick is due one
  // period after `nowMs`. Returns the id (never 0; id 0 is taken as 1).
  std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs,
                          std::uint32_t nowMs);
  // Stops the timer and removes a tick of it that waits. False when no such
  // timer runs.
  bool killTimer(WindowHandle window, std::uintptr_t id);

  // Queues one WM_TIMER for every timer that is due at `nowMs` and has no
  // tick waiting already.
  void generateTimerTicks(std::uint32_t nowMs);
  // Milliseconds until the next timer is due (0 when one is due now), or -1
  // when no timer runs.
  std::int64_t msUntilNextTimer(std::uint32_t nowMs) const;

  // Removes the oldest message (after generating due ticks).
  bool take(std::uint32_t nowMs, Message& out);
  // Removes the oldest message addressed to `window`, passing over messages
  // numbered `leave` (0: none is passed over).
  bool takeFor(WindowHandle window, std::uint32_t nowMs, Message& out, std::uint32_t leave = 0);

  std::size_t size() const;

 private:
  struct Timer {
    WindowHandle window;
    std::uintptr_t id;
    std::uint32_t periodMs;
    std::uint32_t nextDueMs;
    bool tickWaiting;
  };
  void noteRemoved(const Message& msg);  // caller holds the lock

  mutable std::mutex mutex_;
  std::deque<Message> messages_;
  std::vector<Timer> timers_;
  std::vector<WindowHandle> paintWaiting_;
};

}  // namespace lumi::platform
