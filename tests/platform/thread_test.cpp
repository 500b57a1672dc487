// platform/thread.h on both backends.
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/sync.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// Exercises starting, joining, detaching and destroying a Thread, plus the sleep and thread id
// calls, with small functions that report back through a Probe. A test that needs a thread to be
// still running creates the probe's two events, starts WaitForGoThenEnd, checks what it wants
// while the thread blocks on go, then sets go and joins or waits for ended. The probe lives on the
// test's stack, so the thread must be done with it before the test returns.
int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// RecordAndEnd touches neither event, so a test that starts only that function can leave them
// uncreated.
struct Probe {
  std::atomic<int> runs{0};
  std::atomic<uint32_t> thread_id{0};
  Event go;     // the thread waits for it before it ends
  Event ended;  // the thread sets it as its last act
};

void RecordAndEnd(void* p) {
  Probe* probe = static_cast<Probe*>(p);
  probe->thread_id = CurrentThreadId();
  probe->runs.fetch_add(1);
}

void WaitForGoThenEnd(void* p) {
  Probe* probe = static_cast<Probe*>(p);
  probe->thread_id = CurrentThreadId();
  probe->go.Wait(kWaitForever);
  // Raised before ended is set, so a test that saw ended can read runs without a join.
  probe->runs.fetch_add(1);
  probe->ended.Set();
}

TEST(ThreadTest, RunsTheFunctionAndJoins) {
  Probe probe;
  Thread t;
  EXPECT_FALSE(t.IsStarted());
  ASSERT_EQ(t.Start(&RecordAndEnd, &probe), kOk);
  EXPECT_TRUE(t.IsStarted());
  uint32_t id = t.id();
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, CurrentThreadId());
  EXPECT_TRUE(t.Join(kWaitForever));
  EXPECT_FALSE(t.IsStarted());
  EXPECT_EQ(probe.runs.load(), 1);
  EXPECT_EQ(probe.thread_id.load(), id);  // id() is the thread's own id
  EXPECT_FALSE(t.Join(0));                // nothing left to join
}

TEST(ThreadTest, JoinTimesOutWhileTheThreadRuns) {
  Probe probe;
  ASSERT_EQ(probe.go.Create(), kOk);
  ASSERT_EQ(probe.ended.Create(), kOk);
  Thread t;
  ASSERT_EQ(t.Start(&WaitForGoThenEnd, &probe), kOk);
  EXPECT_FALSE(t.Join(0));
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(t.Join(100));
  int64_t waited = MsSince(start);
  EXPECT_GE(waited, 90);
  EXPECT_LT(waited, 5000);
  EXPECT_TRUE(t.IsStarted());  // still joinable after a time-out
  probe.go.Set();
  EXPECT_TRUE(t.Join(10000));
  EXPECT_EQ(probe.runs.load(), 1);
}

TEST(ThreadTest, JoinWithTimeoutOnAnEndedThread) {
  Probe probe;
  // Nothing sets go in this test: the event has to start out signalled, or the wait for ended
  // would time out.
  ASSERT_EQ(probe.go.Create(true), kOk);
  ASSERT_EQ(probe.ended.Create(), kOk);
  Thread t;
  ASSERT_EQ(t.Start(&WaitForGoThenEnd, &probe), kOk);
  ASSERT_EQ(probe.ended.Wait(10000), WaitResult::Signalled);
  // Ended (or about to): a short limit suffices.
  EXPECT_TRUE(t.Join(5000));
  EXPECT_FALSE(t.IsStarted());
}

TEST(ThreadTest, StartTwiceOrWithoutAFunctionFails) {
  Probe probe;
  ASSERT_EQ(probe.go.Create(), kOk);
  ASSERT_EQ(probe.ended.Create(), kOk);
  Thread t;
  EXPECT_NE(t.Start(nullptr, nullptr), kOk);
  EXPECT_FALSE(t.IsStarted());
  ASSERT_EQ(t.Start(&WaitForGoThenEnd, &probe), kOk);
  EXPECT_NE(t.Start(&WaitForGoThenEnd, &probe), kOk);
  probe.go.Set();
  EXPECT_TRUE(t.Join(kWaitForever));
  // A joined Thread can run again.
  ASSERT_EQ(t.Start(&RecordAndEnd, &probe), kOk);
  EXPECT_TRUE(t.Join(kWaitForever));
  // One run from WaitForGoThenEnd and one from RecordAndEnd; a refused Start that still ran its
  // function could make it 3.
  EXPECT_EQ(probe.runs.load(), 2);
}

TEST(ThreadTest, DetachedThreadRunsToTheEnd) {
  Probe probe;
  ASSERT_EQ(probe.go.Create(), kOk);
  ASSERT_EQ(probe.ended.Create(), kOk);
  Thread t;
  ASSERT_EQ(t.Start(&WaitForGoThenEnd, &probe), kOk);
  t.Detach();
  EXPECT_FALSE(t.IsStarted());
  EXPECT_FALSE(t.Join(0));
  probe.go.Set();
  EXPECT_EQ(probe.ended.Wait(10000), WaitResult::Signalled);
  EXPECT_EQ(probe.runs.load(), 1);  SleepMs(20);  // let it leave before the probe goes away
}

TEST(ThreadTest, DestroyingARunningThreadDetachesIt) {
  Probe probe;
  ASSERT_EQ(probe.go.Create(), kOk);
  ASSERT_EQ(probe.ended.Create(), kOk);
  {
    Thread t;
    ASSERT_EQ(t.Start(&WaitForGoThenEnd, &probe), kOk);
  }
  // The destructor ran while the thread was blocked on go. Had it joined without a limit, the test
  // would hang before reaching this line.
  probe.go.Set();
  EXPECT_EQ(probe.ended.Wait(10000), WaitResult::Signalled);
  EXPECT_EQ(probe.runs.load(), 1);
  SleepMs(20);  // let it leave before the probe goes away
}

void CountUp(void* p) {
  for (int i = 0; i < 1000; ++i) static_cast<AtomicCounter*>(p)->Increment();
}

TEST(ThreadTest, ManyThreadsWithDistinctIds) {
  AtomicCounter counter;
  Thread threads[16];
  for (Thread& t : threads) ASSERT_EQ(t.Start(&CountUp, &counter), kOk);
  for (int i = 0; i < 16; ++i) {
    // Compared before the first join, since a system may give the id of a finished thread to a new
    // one.
    for (int j = 0; j < i; ++j) EXPECT_NE(threads[i].id(), threads[j].id());
  }
  for (Thread& t : threads) EXPECT_TRUE(t.Join(kWaitForever));
  // 16 threads times 1000 increments; an update lost between threads would leave less.
  EXPECT_EQ(counter.Get(), 16000);
}

TEST(ThreadTest, SleepMsSleeps) {
  Clock::time_point start = Clock::now();
  SleepMs(50);
  int64_t slept = MsSince(start);
  EXPECT_GE(slept, 45);
  EXPECT_LT(slept, 5000);
  SleepMs(0);
}

TEST(ThreadTest, CurrentThreadIdIsStable) {
  uint32_t id = CurrentThreadId();
  EXPECT_NE(id, 0u);
  EXPECT_EQ(CurrentThreadId(), id);
}

}  // namespace
