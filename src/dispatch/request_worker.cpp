#include "dispatch/request_worker.h"

#include "dispatch/pumping_wait.h"

namespace wfdispatch {
namespace {

HANDLE NewAutoResetEvent() { return CreateEventW(nullptr, FALSE, FALSE, nullptr); }

}  // namespace

RequestWorker::StartResult RequestWorker::Start(RequestExecutor& executor) {
  executor_ = &executor;
  exit_event_.reset(NewAutoResetEvent());
  if (!exit_event_) return StartResult::kNoExitEvent;
  ping_event_.reset(NewAutoResetEvent());
  start_event_.reset(NewAutoResetEvent());
  if (!ping_event_ || !start_event_) return StartResult::kNotStarted;

  thread_.reset(CreateThread(nullptr, kStackBytes, &RequestWorker::ThreadMain, this,
                             STACK_SIZE_PARAM_IS_A_RESERVATION, &thread_id_));
  if (!thread_) {
    thread_id_ = 0;
    start_event_.reset();
    return StartResult::kNotStarted;
  }
  // The first ping may come before the thread has its queue and be lost;
  // the start event tells when the queue exists.
  Sleep(kStopPauseMs);
  PostThreadMessageW(thread_id_, kRequestPing, 0, 0);
  WaitForSingleObject(start_event_.get(), kStartWaitMs);
  start_event_.reset();

  ResetEvent(ping_event_.get());
  if (thread_id_ == 0 || !PostThreadMessageW(thread_id_, kRequestPing, 0, 0)) {
    TerminateThread(thread_.get(), 0);
    WaitForSingleObject(thread_.get(), kStopWaitMs);
    thread_.reset();
    thread_id_ = 0;
    SetState(WorkerState::kTerminated);
    return StartResult::kNotStarted;
  }
  PumpingWait(ping_event_.get());
  SetState(WorkerState::kAcknowledged);
  return StartResult::kRunning;
}

bool RequestWorker::Post(UINT code, RequestRecord* record) {
  if (!running() || state() == WorkerState::kStopping) return false;
  return PostThreadMessageW(thread_id_, code, reinterpret_cast<WPARAM>(record), 0) != FALSE;
}

bool RequestWorker::Stop() {
  if (!thread_) return true;
  SetState(WorkerState::kStopping);
  PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  Sleep(kStopPauseMs);
  bool ended = WaitServicingSends(exit_event_.get(), kStopWaitMs);
  if (ended) {
    // The exit event comes just before the thread returns; let it return,
    // so that no thread of this object outlives it.
    WaitForSingleObject(thread_.get(), kStopWaitMs);
    SetState(WorkerState::kEnded);
  } else {
    TerminateThread(thread_.get(), 0);
    WaitForSingleObject(thread_.get(), kStopWaitMs);
    SetState(WorkerState::kTerminated);
  }
  thread_.reset();
  thread_id_ = 0;
  exit_event_.reset();
  ping_event_.reset();
  return ended;
}

DWORD WINAPI RequestWorker::ThreadMain(void* self) {
  if (self != nullptr) static_cast<RequestWorker*>(self)->Run();
  return 0;
}

void RequestWorker::Run() {
  if (executor_ == nullptr) return;
  // The queue exists once the thread has peeked at it; only then can
  // PostThreadMessage reach it.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  SetState(WorkerState::kRunning);
  SetEvent(start_event_.get());
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, kLastWorkerMessage);
    if (got == 0 || got == -1 || message.message == WM_CLOSE) break;
    if (message.message == kRequestPing) {
      SetEvent(ping_event_.get());
    } else if (IsRequestCode(message.message) && message.wParam != 0) {
      RequestRecord& record = *reinterpret_cast<RequestRecord*>(message.wParam);
      executor_->ExecuteRequest(message.message, record);
      SetEvent(record.completion_event());
    }
  }
  executor_->WorkerEnding();
  SetEvent(exit_event_.get());
}

}  // namespace wfdispatch
