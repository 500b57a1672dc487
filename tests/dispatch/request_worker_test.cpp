// The worker thread: its start, the order of its requests, the codes it
// ignores, its end on the quit and the close message, and its stop.
#include "dispatch/request_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "dispatch/pumping_wait.h"

namespace {

using wfdispatch::RequestRecord;
using wfdispatch::RequestWorker;

class RecordingExecutor final : public wfdispatch::RequestExecutor {
 public:
  std::vector<UINT> codes;
  std::vector<DWORD> threads;
  std::atomic<bool> ended{false};
  DWORD ended_on = 0;
  // Words the handler writes.
  void ExecuteRequest(UINT code, RequestRecord& record) noexcept override {
    codes.push_back(code);
    threads.push_back(GetCurrentThreadId());
    record.result = static_cast<int32_t>(record.arg[0]) + 1;
    record.hresult = S_FALSE;
  }
  void WorkerEnding() noexcept override {
    ended_on = GetCurrentThreadId();
    ended = true;
  }
};

HANDLE NewEvent() { return CreateEventW(nullptr, FALSE, FALSE, nullptr); }

TEST(RequestWorkerTest, RunsRequestsInTheOrderOfPostingOnItsOwnThread) {
  RecordingExecutor executor;
  RequestWorker worker;
  ASSERT_EQ(RequestWorker::StartResult::kRunning, worker.Start(executor));
  EXPECT_EQ(wfdispatch::WorkerState::kAcknowledged, worker.state());
  RequestRecord records[3] = {};
  const UINT codes[3] = {wfdispatch::kRequestNoop, wfdispatch::kRequestLogin, wfdispatch::kRequestProxyAuth};
  for (int i = 0; i < 3; ++i) {
    records[i].arg[0] = 10 * i;
    records[i].completion = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(NewEvent()));
    ASSERT_TRUE(worker.Post(codes[i], &records[i]));
  }
  for (RequestRecord& record : records) {
    EXPECT_EQ(1, wfdispatch::PumpingWait(record.completion_event()));
    CloseHandle(record.completion_event());
  }
  EXPECT_EQ(std::vector<UINT>(codes, codes + 3), executor.codes);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(10 * i + 1, records[i].result);
    EXPECT_EQ(S_FALSE, records[i].hresult);
    EXPECT_EQ(worker.thread_id(), executor.threads[i]);
  }
  const DWORD id = worker.thread_id();
  EXPECT_TRUE(worker.Stop());
  EXPECT_EQ(wfdispatch::WorkerState::kEnded, worker.state());
  EXPECT_TRUE(executor.ended.load());
  EXPECT_EQ(id, executor.ended_on) << "the last engine work runs on the worker";
  EXPECT_FALSE(worker.Post(wfdispatch::kRequestNoop, &records[0])) << "no worker after the stop";
}

TEST(RequestWorkerTest, IgnoresOtherCodesAndEndsOnTheCloseMessage) {
  RecordingExecutor executor;
  RequestWorker worker;
  ASSERT_EQ(RequestWorker::StartResult::kRunning, worker.Start(executor));
  RequestRecord record{};
  record.completion = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(NewEvent()));
  // Outside the request codes, or beyond what the worker takes from its
  // queue: no handler runs.
  PostThreadMessageW(worker.thread_id(), 1124, reinterpret_cast<WPARAM>(&record), 0);
  PostThreadMessageW(worker.thread_id(), 1149, reinterpret_cast<WPARAM>(&record), 0);
  PostThreadMessageW(worker.thread_id(), 1175, reinterpret_cast<WPARAM>(&record), 0);
  ASSERT_TRUE(worker.Post(wfdispatch::kRequestNoop, &record));
  EXPECT_EQ(1, wfdispatch::PumpingWait(record.completion_event()));
  CloseHandle(record.completion_event());
  EXPECT_EQ(std::vector<UINT>{wfdispatch::kRequestNoop}, executor.codes);
  PostThreadMessageW(worker.thread_id(), WM_CLOSE, 0, 0);
  for (int i = 0; i < 5000 && !executor.ended; ++i) Sleep(1);
  EXPECT_TRUE(executor.ended.load()) << "code 16 ends the loop";
  EXPECT_TRUE(worker.Stop());
}

// A worker held in a send to this thread's window goes on once the stop's
// wait runs the sent message, and ends by itself.
TEST(RequestWorkerTest, StoppingRunsTheSendsOfABlockedWorker) {
  class SendingExecutor final : public wfdispatch::RequestExecutor {
   public:
    HWND window = nullptr;
    std::atomic<bool> sending{false};
    void ExecuteRequest(UINT, RequestRecord&) noexcept override {
      sending = true;
      SendMessageW(window, WM_USER + 3, 0, 0);
    }
    void WorkerEnding() noexcept override {}
  } executor;
  executor.window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, executor.window);
  RequestWorker worker;
  ASSERT_EQ(RequestWorker::StartResult::kRunning, worker.Start(executor));
  RequestRecord record{};
  record.completion = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(NewEvent()));
  ASSERT_TRUE(worker.Post(wfdispatch::kRequestNoop, &record));
  for (int i = 0; i < 5000 && !executor.sending; ++i) Sleep(1);
  ASSERT_TRUE(executor.sending.load());
  // This thread does not dispatch meanwhile: the worker stays in its send
  // until the stop's wait runs it.
  EXPECT_TRUE(worker.Stop());
  EXPECT_EQ(wfdispatch::WorkerState::kEnded, worker.state());
  CloseHandle(record.completion_event());
  DestroyWindow(executor.window);
}

}  // namespace
