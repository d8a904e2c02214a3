/*
 * Checks the queue that joins posted messages, timer ticks and paint requests into one stream. The
 * time is an argument of the calls, so the tests step through periods, delays and the clock wrap
 * without sleeping. Ticks arise when the queue is asked for a message or told to generate them,
 * and they then wait like posted messages. Pointer moves, ticks and paints are merged while they
 * wait, each by its own rule.
 */
#include "app/message_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lumi {
namespace {

// Made-up handle values: the tests only store and compare them.
WindowHandle const kWindow = reinterpret_cast<WindowHandle>(0x10);
WindowHandle const kOther = reinterpret_cast<WindowHandle>(0x20);

// Takes everything available at one fixed time. This ends even with timers running, because a tick
// taken at now puts the next one a full period later.
std::vector<Message> drain(MessageQueue& q, std::uint32_t now) {
  std::vector<Message> out;
  Message m;
  while (q.take(now, m)) out.push_back(m);
  return out;
}

int ticksOf(const std::vector<Message>& ms, std::uintptr_t id) {
  int n = 0;
  for (const Message& m : ms) n += (m.message == WM_TIMER && m.wParam == id) ? 1 : 0;
  return n;
}

TEST(MessageQueue, KeepsPostingOrderAndFiltersByWindow) {
  MessageQueue q;
  q.post({kWindow, animateMessage, 0, 0});
  q.post({kOther, WM_KEYDOWN, 1, 0});
  q.post({kWindow, WM_CHAR, 'a', 0});
  Message m;
  ASSERT_TRUE(q.takeFor(kWindow, 0, m));
  EXPECT_EQ(m.message, animateMessage);
  ASSERT_TRUE(q.takeFor(kWindow, 0, m));
  EXPECT_EQ(m.message, WM_CHAR);
  // The message for the other window is still waiting, but takeFor passes over it and leaves it
  // for take.
  EXPECT_FALSE(q.takeFor(kWindow, 0, m));
  ASSERT_TRUE(q.take(0, m));
  EXPECT_EQ(m.window, kOther);
  EXPECT_FALSE(q.take(0, m));
}

// Pointer moves that wait one after another come as one, the last; a move
// with other buttons held, another message between them or another window
// keeps them apart.
TEST(MessageQueue, WaitingPointerMovesComeAsTheLatestOne) {
  MessageQueue q;
  for (int i = 0; i < 1000; ++i) q.post({kWindow, WM_MOUSEMOVE, 0, makePointerParam(i, 2 * i)});
  q.post({kWindow, WM_MOUSEMOVE, MK_LBUTTON, makePointerParam(7, 8)});
  q.post({kWindow, WM_MOUSEMOVE, MK_LBUTTON, makePointerParam(9, 10)});
  q.post({kWindow, WM_LBUTTONUP, 0, makePointerParam(9, 10)});
  q.post({kWindow, WM_MOUSEMOVE, 0, makePointerParam(11, 12)});
  q.post({kOther, WM_MOUSEMOVE, 0, makePointerParam(13, 14)});
  q.post({kWindow, WM_MOUSEMOVE, 0, makePointerParam(15, 16)});
  const std::vector<Message> got = drain(q, 0);
  // Of 1006 posts six remain: the thousand plain moves become one, the two moves with the button
  // held become one, and the last four posts stay separate.
  ASSERT_EQ(got.size(), 6u);
  const std::uint32_t kinds[] = {WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP,
                                 WM_MOUSEMOVE, WM_MOUSEMOVE, WM_MOUSEMOVE};
  const int rows[] = {999, 9, 9, 11, 13, 15};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, kinds[i]) << i;
    EXPECT_EQ(pointerRow(got[i].lParam), rows[i]) << i;
  }
  // The last of the thousand moves had i = 999, so its column is 2 * 999.
  EXPECT_EQ(pointerCol(got[0].lParam), 1998);
  EXPECT_EQ(got[1].wParam, MK_LBUTTON);
  EXPECT_EQ(got[4].window, kOther);
}

TEST(MessageQueue, TimerTicksAtItsPeriodWithTheIdInWParam) {
  MessageQueue q;
  // The first tick is due one period after the call, at 1050: 20 ms remain at 1030, and 1049 is
  // still too early.
  EXPECT_EQ(q.setTimer(kWindow, 2, 50, 1000), 2u);
  EXPECT_EQ(q.msUntilNextTimer(1000), 50);
  EXPECT_EQ(q.msUntilNextTimer(1030), 20);
  EXPECT_TRUE(drain(q, 1049).empty());
  std::vector<Message> got = drain(q, 1050);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_TIMER);
  EXPECT_EQ(got[0].wParam, 2u);
  EXPECT_EQ(got[0].window, kWindow);
  EXPECT_EQ(ticksOf(drain(q, 1100), 2), 1);
  EXPECT_EQ(q.msUntilNextTimer(1100), 50);
}

TEST(MessageQueue, AtMostOneTickOfATimerWaits) {
  MessageQueue q;
  q.setTimer(kWindow, 1, 10, 0);
  q.setTimer(kWindow, 3, 10, 0);
  q.post({kWindow, animateMessage, 0, 0});
  // The thread is away for 200 ms: twenty periods pass, one tick each waits.
  for (std::uint32_t t = 10; t <= 200; t += 10) q.generateTimerTicks(t);
  std::vector<Message> got = drain(q, 200);
  EXPECT_EQ(ticksOf(got, 1), 1);
  EXPECT_EQ(ticksOf(got, 3), 1);
  // The posted message plus one tick for each of the two timers.
  EXPECT_EQ(got.size(), 3u);
  // Once taken, the next period brings the next tick.
  EXPECT_EQ(ticksOf(drain(q, 210), 1), 1);
}

TEST(MessageQueue, MissedPeriodsAreNotMadeUpForLater) {
  MessageQueue q;
  q.setTimer(kWindow, 1, 400, 0);
  // Twelve periods of 400 ms have passed by 5000, yet a single tick comes.
  EXPECT_EQ(ticksOf(drain(q, 5000), 1), 1);
  // The next tick is a period after the late one, not a burst of catch-ups.
  EXPECT_TRUE(drain(q, 5001).empty());
  // The next tick is due at 5400, counted from the late one and not from the old 400 ms grid,
  // which would give 5200.
  EXPECT_EQ(q.msUntilNextTimer(5000), 400);
}

TEST(MessageQueue, KillingATimerDropsItsWaitingTick) {
  MessageQueue q;
  q.setTimer(kWindow, 2, 50, 0);
  q.setTimer(kWindow, 3, 50, 0);
  q.generateTimerTicks(60);
  // Both ticks are already queued at this point, so stopping timer 2 must also remove its waiting
  // tick; otherwise a tick would arrive for a timer that no longer exists.
  EXPECT_EQ(q.size(), 2u);
  EXPECT_TRUE(q.killTimer(kWindow, 2));
  std::vector<Message> got = drain(q, 60);
  EXPECT_EQ(ticksOf(got, 2), 0);
  EXPECT_EQ(ticksOf(got, 3), 1);
  EXPECT_FALSE(q.killTimer(kWindow, 2));
  EXPECT_EQ(ticksOf(drain(q, 1000), 2), 0);
  EXPECT_TRUE(q.killTimer(kWindow, 3));
  // With no timer left the answer is -1, which sets it apart from 0, a tick due now.
  EXPECT_EQ(q.msUntilNextTimer(1000), -1);
}

TEST(MessageQueue, SettingARunningTimerAgainRestartsItsPeriod) {
  MessageQueue q;
  q.setTimer(kWindow, 1, 400, 0);
  // The second call replaces both the period and the starting point: the tick due at 400 is gone
  // and the new one comes at 350 + 100.
  q.setTimer(kWindow, 1, 100, 350);
  EXPECT_TRUE(drain(q, 400).empty());
  EXPECT_EQ(ticksOf(drain(q, 450), 1), 1);
}

TEST(MessageQueue, TimersRunAcrossTheClockWrap) {
  MessageQueue q;
  // This is 16 ms before the 32-bit clock wraps. The due time start + 50 is 0x22, numerically
  // below start, so a plain comparison of the two would fire the timer at once.
  const std::uint32_t start = 0xFFFFFFF0u;
  q.setTimer(kWindow, 1, 50, start);
  EXPECT_EQ(q.msUntilNextTimer(start), 50);
  EXPECT_TRUE(drain(q, start + 49).empty());
  EXPECT_EQ(ticksOf(drain(q, start + 50), 1), 1);  // 0x22 after the wrap
  EXPECT_EQ(q.msUntilNextTimer(start + 50), 50);
}

TEST(MessageQueue, PaintIsCoalescedAndValidationDropsIt) {
  MessageQueue q;
  q.postPaint(kWindow);
  q.postPaint(kWindow);
  q.post({kWindow, WM_CHAR, 'x', 0});
  q.postPaint(kWindow);
  // One paint and one character: unlike pointer moves, paints merge even with another message
  // between them.
  EXPECT_EQ(q.size(), 2u);
  q.validate(kWindow);
  std::vector<Message> got = drain(q, 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_CHAR);
  // After the waiting paint is gone a new exposure queues one again.
  q.postPaint(kWindow);
  got = drain(q, 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_PAINT);
  q.postPaint(kWindow);
  EXPECT_EQ(q.size(), 1u);
}

TEST(MessageQueue, PostsFromManyThreadsAllArrive) {
  MessageQueue q;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes t while the threads run; the
    // queue can be captured by reference because all threads are joined before it goes away.
    threads.emplace_back([&q, t] {
      for (int i = 0; i < 1000; ++i) q.post({kWindow, moduleEndMessage, WParam(t), LParam(i)});
    });
  }
  for (auto& th : threads) th.join();
  std::vector<Message> got = drain(q, 0);
  ASSERT_EQ(got.size(), 4000u);
  // Each thread's messages keep their own order.
  LParam last[4] = {-1, -1, -1, -1};
  for (const Message& m : got) {
    // Each thread counts up from 0, so a strictly greater value rules out duplicates as well as
    // swapped messages.
    EXPECT_GT(m.lParam, last[m.wParam]);
    last[m.wParam] = m.lParam;
  }
}

}  // namespace
}  // namespace lumi
