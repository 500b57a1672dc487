// platform/sync.h on both backends: auto-reset events, locks, counters.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/thread.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits up to about five seconds for counter to reach value.
bool WaitForCount(const AtomicCounter& counter, int32_t value) {
  for (int i = 0; i < 500 && counter.Get() < value; ++i) SleepMs(10);
  return counter.Get() >= value;
}

TEST(EventTest, UncreatedEventFails) {
  Event e;
  EXPECT_FALSE(e.IsCreated());
  EXPECT_EQ(e.Wait(0), WaitResult::Failed);
  e.Set();    // harmless
  e.Reset();  // harmless
  EXPECT_EQ(e.native(), 0);
}

TEST(EventTest, OneWaitConsumesOneSet) {
  Event e;
  ASSERT_EQ(e.Create(), kOk);
  EXPECT_TRUE(e.IsCreated());
  EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
  e.Set();
  EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
  EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);  // auto-reset
  // Sets with nobody waiting do not add up.
  e.Set();
  e.Set();
  EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
  EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
}

TEST(EventTest, InitiallySetAndReset) {
  Event e;
  ASSERT_EQ(e.Create(true), kOk);
  EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
  EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
  e.Set();
  e.Reset();
  EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
}

TEST(EventTest, NativeHandle) {
  Event e;
  ASSERT_EQ(e.Create(), kOk);
#ifdef _WIN32
  EXPECT_NE(e.native(), 0);
#else
  EXPECT_EQ(e.native(), 0);
#endif
}

TEST(EventTest, WaitTimesOut) {
  Event e;
  ASSERT_EQ(e.Create(), kOk);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(e.Wait(100), WaitResult::TimedOut);
  int64_t waited = MsSince(start);
  EXPECT_GE(waited, 90);
  EXPECT_LT(waited, 5000);
}

struct Waiters {
  Event event;
  AtomicCounter woken;
  AtomicCounter waiting;
};

void WaitOnce(void* p) {
  Waiters* w = static_cast<Waiters*>(p);
  w->waiting.Increment();
  if (w->event.Wait(20000) == WaitResult::Signalled) w->woken.Increment();
}

// A Set while threads wait lets exactly one of them go, and leaves the
// event unset; each further Set lets one more go.
TEST(EventTest, EachSetReleasesOneWaitingThread) {
  Waiters w;
  ASSERT_EQ(w.event.Create(), kOk);
  Thread threads[3];
  for (Thread& t : threads) ASSERT_EQ(t.Start(&WaitOnce, &w), kOk);
  ASSERT_TRUE(WaitForCount(w.waiting, 3));
  SleepMs(100);  // let them all block in Wait
  EXPECT_EQ(w.woken.Get(), 0);

  w.event.Set();
  ASSERT_TRUE(WaitForCount(w.woken, 1));
  SleepMs(150);
  EXPECT_EQ(w.woken.Get(), 1);  // not two
  EXPECT_EQ(w.event.Wait(0), WaitResult::TimedOut);  // the event did not stay set

  // Two Sets in a row with two threads waiting release both.
  w.event.Set();
  w.event.Set();
  ASSERT_TRUE(WaitForCount(w.woken, 3));
  for (Thread& t : threads) EXPECT_TRUE(t.Join(10000));
  EXPECT_EQ(w.woken.Get(), 3);
  EXPECT_EQ(w.event.Wait(0), WaitResult::TimedOut);
}

TEST(EventTest, SetBeforeAnotherThreadWaitsIsKept) {
  Waiters w;
  ASSERT_EQ(w.event.Create(), kOk);
  w.event.Set();
  Thread t;
  ASSERT_EQ(t.Start(&WaitOnce, &w), kOk);
  EXPECT_TRUE(t.Join(10000));
  EXPECT_EQ(w.woken.Get(), 1);
  EXPECT_EQ(w.event.Wait(0), WaitResult::TimedOut);
}

struct PingPong {
  Event ping, pong;
  int rounds = 0;
  bool ok = true;
};

void Ponger(void* p) {
  PingPong* pp = static_cast<PingPong*>(p);
  for (int i = 0; i < pp->rounds; ++i) {
    if (pp->ping.Wait(10000) != WaitResult::Signalled) {
      pp->ok = false;
      return;
    }
    pp->pong.Set();
  }
}

TEST(EventTest, PingPongLosesNoWakeUp) {
  PingPong pp;
  pp.rounds = 2000;
  ASSERT_EQ(pp.ping.Create(), kOk);
  ASSERT_EQ(pp.pong.Create(), kOk);
  Thread t;
  ASSERT_EQ(t.Start(&Ponger, &pp), kOk);
  int done = 0;
  for (; done < pp.rounds; ++done) {
    pp.ping.Set();
    if (pp.pong.Wait(10000) != WaitResult::Signalled) break;
  }
  EXPECT_TRUE(t.Join(10000));
  EXPECT_EQ(done, pp.rounds);
  EXPECT_TRUE(pp.ok);
}

struct Shared {
  Lock lock;
  int64_t value = 0;  // guarded by lock
};

void AddUnderLock(void* p) {
  Shared* s = static_cast<Shared*>(p);
  for (int i = 0; i < 20000; ++i) {
    LockGuard guard(s->lock);
    int64_t v = s->value;
    s->value = v + 1;
  }
}

TEST(LockTest, ExcludesOtherThreads) {
  Shared s;
  Thread threads[8];
  for (Thread& t : threads) ASSERT_EQ(t.Start(&AddUnderLock, &s), kOk);
  for (Thread& t : threads) EXPECT_TRUE(t.Join(kWaitForever));
  EXPECT_EQ(s.value, 8 * 20000);
}

// One lock handed from a holder to a second thread: the second tells it is
// about to enter, and once in records what the holder wrote last before it
// let go.
struct Handover {
  Lock lock;
  Event about_to_enter;
  Event entered;
  bool holder_done = false;  // guarded by lock
  bool seen_holder_done = false;
};

void EnterAndLeave(void* p) {
  Handover* h = static_cast<Handover*>(p);
  h->about_to_enter.Set();
  h->lock.Enter();
  h->seen_holder_done = h->holder_done;
  h->lock.Leave();
  h->entered.Set();
}

void EnterWithGuard(void* p) {
  Handover* h = static_cast<Handover*>(p);
  h->about_to_enter.Set();
  {
    LockGuard guard(h->lock);
    h->seen_holder_done = h->holder_done;
  }
  h->entered.Set();
}

// While one thread holds the lock a second one's Enter does not return; it
// returns once the holder leaves, after the holder's last write.
TEST(LockTest, EnterWaitsUntilTheHolderLeaves) {
  Handover h;
  ASSERT_EQ(h.about_to_enter.Create(), kOk);
  ASSERT_EQ(h.entered.Create(), kOk);
  Thread t;
  h.lock.Enter();
  ASSERT_EQ(t.Start(&EnterAndLeave, &h), kOk);
  EXPECT_EQ(h.about_to_enter.Wait(10000), WaitResult::Signalled);
  // Given the time to reach its Enter, the other thread does not get in.
  EXPECT_EQ(h.entered.Wait(50), WaitResult::TimedOut);
  h.holder_done = true;
  h.lock.Leave();
  EXPECT_EQ(h.entered.Wait(10000), WaitResult::Signalled);
  EXPECT_TRUE(t.Join(10000));
  EXPECT_TRUE(h.seen_holder_done);

  // Nothing is left held: the lock is free again for this thread.
  h.lock.Enter();
  h.lock.Leave();
}

// A LockGuard holds the lock for its scope and leaves it at the scope's
// end, on either side of the handover.
TEST(LockTest, LockGuardLeavesAtScopeEnd) {
  Handover h;
  ASSERT_EQ(h.about_to_enter.Create(), kOk);
  ASSERT_EQ(h.entered.Create(), kOk);
  Thread t;
  {
    LockGuard guard(h.lock);
    ASSERT_EQ(t.Start(&EnterWithGuard, &h), kOk);
    EXPECT_EQ(h.about_to_enter.Wait(10000), WaitResult::Signalled);
    EXPECT_EQ(h.entered.Wait(50), WaitResult::TimedOut);
    h.holder_done = true;
  }
  EXPECT_EQ(h.entered.Wait(10000), WaitResult::Signalled);
  EXPECT_TRUE(t.Join(10000));
  EXPECT_TRUE(h.seen_holder_done);

  // The second thread's guard let go too: a third thread gets in.
  h.seen_holder_done = false;
  Thread third;
  ASSERT_EQ(third.Start(&EnterWithGuard, &h), kOk);
  EXPECT_EQ(h.about_to_enter.Wait(10000), WaitResult::Signalled);
  EXPECT_EQ(h.entered.Wait(10000), WaitResult::Signalled);
  EXPECT_TRUE(third.Join(10000));
  EXPECT_TRUE(h.seen_holder_done);
}

TEST(AtomicCounterTest, SingleThread) {
  AtomicCounter c(5);
  EXPECT_EQ(c.Get(), 5);
  EXPECT_EQ(c.Increment(), 6);
  EXPECT_EQ(c.Decrement(), 5);
  EXPECT_EQ(c.Exchange(42), 5);
  EXPECT_EQ(c.Get(), 42);
  AtomicCounter zero;
  EXPECT_EQ(zero.Get(), 0);
  EXPECT_EQ(zero.Decrement(), -1);
}

constexpr int kPerThread = 50000;
constexpr int kThreads = 8;

struct Contention {
  AtomicCounter counter;
  std::vector<std::vector<int32_t>> seen = std::vector<std::vector<int32_t>>(kThreads);
  AtomicCounter next_slot;
};

void IncrementMany(void* p) {
  Contention* c = static_cast<Contention*>(p);
  std::vector<int32_t>& mine = c->seen[c->next_slot.Increment() - 1];
  mine.reserve(kPerThread);
  for (int i = 0; i < kPerThread; ++i) mine.push_back(c->counter.Increment());
}

void IncrementAndDecrement(void* p) {
  AtomicCounter* c = static_cast<AtomicCounter*>(p);
  for (int i = 0; i < kPerThread; ++i) {
    c->Increment();
    c->Decrement();
  }
}

TEST(AtomicCounterTest, EveryIncrementGetsItsOwnValueUnderContention) {
  Contention c;
  Thread threads[kThreads];
  for (Thread& t : threads) ASSERT_EQ(t.Start(&IncrementMany, &c), kOk);
  for (Thread& t : threads) EXPECT_TRUE(t.Join(kWaitForever));
  const int total = kThreads * kPerThread;
  EXPECT_EQ(c.counter.Get(), total);
  std::vector<bool> hit(total + 1, false);
  for (const auto& values : c.seen) {
    ASSERT_EQ(values.size(), static_cast<size_t>(kPerThread));
    for (size_t i = 0; i < values.size(); ++i) {
      int32_t v = values[i];
      ASSERT_GE(v, 1);
      ASSERT_LE(v, total);
      ASSERT_FALSE(hit[v]) << "value " << v << " handed out twice";
      hit[v] = true;
      if (i > 0) {
        ASSERT_GT(v, values[i - 1]);  // one thread's values only grow
      }
    }
  }
}

TEST(AtomicCounterTest, IncrementsAndDecrementsBalance) {
  AtomicCounter c(100);
  Thread threads[kThreads];
  for (Thread& t : threads) ASSERT_EQ(t.Start(&IncrementAndDecrement, &c), kOk);
  for (Thread& t : threads) EXPECT_TRUE(t.Join(kWaitForever));
  EXPECT_EQ(c.Get(), 100);
}

}  // namespace
