// The worker thread of one main object and its message queue.
//
// The worker runs one request at a time, in the order of posting: it
// takes thread messages with codes 0 to 1174 from its queue, answers the
// ping (1144) by setting the ping event, hands each request code to the
// executor with the record whose address came as the first parameter and
// sets the record's completion event, and ends on the quit message or the
// close message (16). Every other message is taken and ignored.
//
// States (one function changes them, and logs nothing: the worker has no
// log of its own): not started -> running (start event) -> acknowledged
// (second ping answered) -> stopping (quit posted) -> ended (exit event)
// or terminated (no end within 2,000 ms).
#pragma once

#include <windows.h>

#include <atomic>

#include "com/unique_handles.h"
#include "dispatch/request_record.h"

namespace wfdispatch {

class RequestExecutor {
 public:
  // Runs the handler of request `code` on the worker thread; the handler
  // writes the record's result words. Never throws.
  virtual void ExecuteRequest(UINT code, RequestRecord& record) noexcept = 0;
  // On the worker, after its loop has ended and before it signals its
  // exit: the last engine work of the object (closing the connection)
  // runs here, on the thread that owns the engine calls.
  virtual void WorkerEnding() noexcept = 0;

 protected:
  ~RequestExecutor() = default;
};

enum class WorkerState { kNotStarted, kRunning, kAcknowledged, kStopping, kEnded, kTerminated };

class RequestWorker {
 public:
  // How long construction waits for the worker's queue, how long
  // destruction waits for the worker to end before terminating it.
  static constexpr DWORD kStartWaitMs = 20000;
  static constexpr DWORD kStopPauseMs = 10;
  static constexpr DWORD kStopWaitMs = 2000;
  // A small stack: a process may hold hundreds of objects.
  static constexpr SIZE_T kStackBytes = 256 * 1024;

  enum class StartResult { kRunning, kNotStarted, kNoExitEvent };

  RequestWorker() = default;
  ~RequestWorker() { Stop(); }
  RequestWorker(const RequestWorker&) = delete;
  RequestWorker& operator=(const RequestWorker&) = delete;

  // The start steps: the exit, ping and start events, the thread, a 10 ms
  // pause and a first ping, up to 20,000 ms for the thread's queue, a
  // second ping awaited with PumpingWait. kNotStarted: requests must run
  // on the caller's thread. kNoExitEvent: construction fails.
  StartResult Start(RequestExecutor& executor);

  // Posts request `code` with the record's address; false when the worker
  // is not running or its queue refused the message.
  bool Post(UINT code, RequestRecord* record);

  // The stop steps: quit message, 10 ms, up to 2,000 ms for the exit
  // event, forced termination after that. The wait runs the messages
  // other threads send to this thread, so that a worker blocked in a
  // notification to this thread's window can go on and end. True when
  // the worker ended by itself (or never ran). Idempotent.
  bool Stop();

  bool running() const { return thread_id_ != 0 && thread_; }
  WorkerState state() const { return state_.load(); }
  DWORD thread_id() const { return thread_id_; }

 private:
  static DWORD WINAPI ThreadMain(void* self);
  void Run();
  void SetState(WorkerState state) { state_.store(state); }

  RequestExecutor* executor_ = nullptr;
  wfcom::unique_handle thread_;
  DWORD thread_id_ = 0;
  wfcom::unique_handle exit_event_;
  wfcom::unique_handle ping_event_;
  wfcom::unique_handle start_event_;  // during Start only
  std::atomic<WorkerState> state_{WorkerState::kNotStarted};
};

}  // namespace wfdispatch
