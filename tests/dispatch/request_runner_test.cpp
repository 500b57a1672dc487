/*
 * Checks how RunRequest claims the gate, runs the caller's preparation and then the handler, and
 * reports the outcome. FakeChannel takes the place of the real channel: a test sets its switches
 * and handler, then reads back the codes, the failure count and the watch. In worker mode the
 * handler runs on a second thread, and the record's event ends the caller's wait. Except where the
 * object was busy from the start, the tests that look at the flag afterwards expect it to be free.
 */
#include "dispatch/request_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using wfdispatch::BusyGate;
using wfdispatch::RequestOutcome;
using wfdispatch::RequestRecord;
using wfdispatch::RunRequest;

// A channel whose "worker" is a thread of the test: it runs `handler` on
// the record, then sets the record's event, as the worker does.
class FakeChannel final : public wfdispatch::RequestChannel {
 public:
  bool worker = false;
  bool post_fails = false;
  int post_failures_reported = 0;
  std::vector<UINT> codes;
  std::function<void(RequestRecord&)> handler = [](RequestRecord&) {};
  wfdispatch::RequestWatch* watch = nullptr;

  ~FakeChannel() {
    // The thread can still be finishing after its event has ended the wait. Destroying a joinable
    // std::thread would terminate the process, and the handler it uses must outlive it.
    if (thread_.joinable()) thread_.join();
  }
  bool WorkerEnabled() const override { return worker; }
  void RunHere(UINT code, RequestRecord& record) override {
    codes.push_back(code);
    handler(record);
  }
  bool PostToWorker(UINT code, RequestRecord* record) override {
    // A refused post records no code and starts no thread, so nothing would ever set the event.
    if (post_fails) return false;
    codes.push_back(code);
    // One channel serves one posted request, since assigning to thread_ while it is still joinable
    // would terminate the process.
    thread_ = std::thread([this, record] {
      handler(*record);
      // This comes last because it lets the caller go on and read what the handler wrote to the
      // record.
      SetEvent(record->completion_event());
    });
    return true;
  }
  void ReportPostFailure() override { ++post_failures_reported; }
  void WatchRequest(wfdispatch::RequestWatch* w) override { watch = w; }

 private:
  std::thread thread_;
};

// Probes the flag by claiming it and giving it straight back. A claim also clears the last error
// text, so a test that needs the text has to read it before calling this.
bool FlagIsFree(BusyGate& gate) {
  if (!gate.ClaimBusy()) return false;
  gate.ReleaseBusy();
  return true;
}

TEST(RequestRunnerTest, RunsTheStepsInOrderOnEitherThread) {
  for (bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "direct");
    BusyGate gate;
    FakeChannel channel;
    channel.worker = worker;
    std::string order;
    const DWORD caller = GetCurrentThreadId();
    DWORD ran_on = 0;
    channel.handler = [&](RequestRecord& record) {
      order += "handler";
      ran_on = GetCurrentThreadId();
      EXPECT_EQ(1234u, record.arg[2]);
      record.result = 77;
      record.hresult = E_INVALIDARG;
    };
    RequestRecord record{};
    record.arg[2] = 1234;
    EXPECT_EQ(RequestOutcome::kDone,
              RunRequest(gate, channel, wfdispatch::kRequestNoop, true, record, [&] { order += "before,"; }));
    EXPECT_EQ("before,handler", order);
    // The request was run with the preset on, which alone would leave 9; 77 shows that the
    // handler's own result wins.
    EXPECT_EQ(77, record.result);
    EXPECT_EQ(E_INVALIDARG, record.hresult);
    // The handler must run on another thread exactly when the worker is enabled.
    EXPECT_EQ(worker, ran_on != caller);
    EXPECT_EQ(std::vector<UINT>{wfdispatch::kRequestNoop}, channel.codes);
    EXPECT_EQ(nullptr, channel.watch) << "the watch ends with the wait";
    EXPECT_TRUE(FlagIsFree(gate));
  }
}

TEST(RequestRunnerTest, AHandlerThatSetsNoResultLeavesThePreset) {
  for (bool preset : {false, true}) {
    BusyGate gate;
    FakeChannel channel;
    channel.worker = true;
    RequestRecord record{};
    record.result = 55;  // the runner starts the word afresh
    EXPECT_EQ(RequestOutcome::kDone, RunRequest(gate, channel, 1136, preset, record, [] {}));
    // The old 55 is gone in both cases: the word starts at 9 with the preset and at 0 without it,
    // and the empty handler leaves it so.
    EXPECT_EQ(preset ? 9 : 0, record.result);
  }
}

TEST(RequestRunnerTest, BusyObjectRunsNothing) {
  BusyGate gate;
  ASSERT_TRUE(gate.ClaimBusy());
  FakeChannel channel;
  // One flag serves both the preparation step and the handler, so either of them running fails the
  // test.
  bool ran = false;
  channel.handler = [&](RequestRecord&) { ran = true; };
  RequestRecord record{};
  EXPECT_EQ(RequestOutcome::kBusy, RunRequest(gate, channel, 1136, false, record, [&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(gate.ClaimBusy()) << "still held by its first owner";
  gate.ReleaseBusy();
}

TEST(RequestRunnerTest, ARequestTheWorkerDoesNotTakeIsReported) {
  BusyGate gate;
  FakeChannel channel;
  channel.worker = true;
  channel.post_fails = true;
  RequestRecord record{};
  EXPECT_EQ(RequestOutcome::kNotPosted, RunRequest(gate, channel, 1136, false, record, [] {}));
  EXPECT_EQ(1, channel.post_failures_reported);
  // The preset was off, so this 9 comes from the failed post and not from the starting value.
  EXPECT_EQ(9, record.result);
  EXPECT_TRUE(FlagIsFree(gate));
}

TEST(RequestRunnerTest, CallerSideFailuresGiveNineAndTheLastErrorText) {
  const std::string prefix = "Error Processing request. wfImap4: ";
  const struct {
    const char* name;
    bool fail_before;
    UINT code;
    bool names_a_line;
  } cases[] = {
      {"before the request", true, wfdispatch::kRequestNoop, false},
      {"in a handler run here", false, wfdispatch::kRequestNoop, false},
      {"in a download handler run here", false, wfdispatch::kRequestDownload, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BusyGate gate;
    FakeChannel channel;
    channel.handler = [](RequestRecord&) { throw std::runtime_error("fault"); };
    RequestRecord record{};
    // The worker is off, so both the preparation and the handler throw on the caller's thread.
    // RunRequest has to turn either exception into an outcome instead of letting it through.
    EXPECT_EQ(RequestOutcome::kCallerFailure, RunRequest(gate, channel, c.code, false, record, [&] {
                if (c.fail_before) throw std::bad_alloc();
              }));
    EXPECT_EQ(9, record.result);
    // Taken before FlagIsFree below, whose claim would wipe it.
    const std::string text = gate.LastErrorText();
    ASSERT_EQ(0u, text.find(prefix)) << text;
    // The compiler's time stamp: "Www Mmm dd hh:mm:ss yyyy".
    const std::string rest = text.substr(prefix.size());
    ASSERT_GE(rest.size(), 24u) << text;
    // In that layout the hour fills positions 11 and 12, so the first colon is at 13 and the year
    // ends at 23.
    EXPECT_EQ(':', rest[13]) << text;
    if (c.names_a_line) {
      ASSERT_GT(rest.size(), 25u) << text;
      EXPECT_EQ(' ', rest[24]) << text;
      // With the space at 24, the line number starts at 25.
      EXPECT_GT(std::stoi(rest.substr(25)), 0) << text;
    } else {
      EXPECT_EQ(24u, rest.size()) << text;
    }
    EXPECT_LE(text.size(), BusyGate::kLastErrorCapacity);
    EXPECT_TRUE(FlagIsFree(gate));
  }
}

// The wait keeps the caller's thread dispatching: a message posted to one
// of its windows is processed while the worker has the request.
std::atomic<int> g_dispatched{0};

// A window procedure cannot capture anything, so it counts in a global. The count rises only when
// the thread that owns the window dispatches the message.
LRESULT CALLBACK CountingProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 7) {
    ++g_dispatched;
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST(RequestRunnerTest, TheWaitDispatchesTheCallersMessages) {
  std::atomic<int>& dispatched = g_dispatched;
  // The global keeps its value between runs of the test, so it is reset first.
  dispatched = 0;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &CountingProcedure;
  window_class.lpszClassName = L"RequestRunnerTestWindow";
  RegisterClassW(&window_class);
  // A message-only window is never shown, and it belongs to this thread, so only a wait that
  // dispatches messages here can run its procedure.
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(nullptr, window);

  BusyGate gate;
  FakeChannel channel;
  channel.worker = true;
  // Manual reset, so the handler gets through even if the event is set before it starts waiting.
  HANDLE seen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  channel.handler = [&](RequestRecord&) {
    PostMessageW(window, WM_USER + 7, 0, 0);
    // The request goes on only once the caller has dispatched it.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(seen, 10000));
  };
  std::thread watcher([&] {
    // Turns the count into an event the handler can wait for. The loop is bounded and sets the
    // event in any case, so a wait that dispatches nothing ends in failed checks and not in a
    // hang.
    for (int i = 0; i < 10000 && dispatched == 0; ++i) Sleep(1);
    SetEvent(seen);
  });
  RequestRecord record{};
  EXPECT_EQ(RequestOutcome::kDone, RunRequest(gate, channel, 1136, false, record, [] {}));
  // The watcher uses the event, so it has to end before the handle is closed.
  watcher.join();
  EXPECT_EQ(1, dispatched);
  CloseHandle(seen);
  DestroyWindow(window);
  UnregisterClassW(window_class.lpszClassName, nullptr);
}

}  // namespace
