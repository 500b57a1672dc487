// The caller's side of a request (the request pattern).
//
// A request member claims the busy flag, runs the steps that belong to the
// caller's thread (for example Connect closing the old connection), then
// hands the record to its handler: posted to the worker thread, with the
// caller waiting on the record's completion event while it dispatches its
// messages, or, with the worker off, called right here. The handler
// stores the result words itself and catches its own failures (result 9).
// A failure that reaches this side (raised before the request, inside a
// handler run here, or inside a message dispatched during the wait)
// becomes result 9 with the last-error text that GetLastErrorString
// reports; a record that is still with the worker then stays alive until
// the worker has set its event.
//
// An object destroyed by a message dispatched during the wait (its
// client let go of the last reference there) marks the request's watch
// and sets its completion event; the runner then touches nothing of the
// object again.
#pragma once

#include <windows.h>

#include <new>
#include <utility>

#include "dispatch/busy_gate.h"
#include "dispatch/pumping_wait.h"
#include "dispatch/request_record.h"
#include "dispatch/result_codes.h"

namespace wfdispatch {

// Sets the caller-side failure text: "Error Processing request. wfImap4: "
// followed by this module's build time stamp, and " <line>" when line is
// not 0 (a download handler that ran on the caller's thread).
void RecordCallerSideFailure(BusyGate& gate, int line = 0);

// How the object runs its requests.
class RequestChannel {
 public:
  // Whether requests go to the worker thread.
  virtual bool WorkerEnabled() const = 0;
  // The request's handler on this thread (the worker is off).
  virtual void RunHere(UINT code, RequestRecord& record) = 0;
  // Posts the record's address to the worker; false when it cannot.
  virtual bool PostToWorker(UINT code, RequestRecord* record) = 0;
  // "Could not post message to thread." to the log.
  virtual void ReportPostFailure() = 0;
  // The record of the request whose caller is waiting (null: none), so
  // that the object's destruction can release that wait.
  virtual void WatchRequest(struct RequestWatch* watch) = 0;

 protected:
  ~RequestChannel() = default;
};

// A waiting request, as the object's destruction sees it.
struct RequestWatch {
  RequestRecord* record = nullptr;
  bool object_destroyed = false;
};

enum class RequestOutcome {
  kBusy,           // another request holds the flag; nothing ran
  kDone,           // the handler ran; the record holds its results
  kNotPosted,      // the worker did not take the request (logged)
  kCallerFailure,  // a failure on this thread (the last-error text is set)
  kObjectGone,     // the object was destroyed during the wait
};

// The request pattern for request code `code`, with the argument words of
// `record` filled in. `before()` runs on this thread after the claim.
// Word 5 starts at 9 when preset_failure is set. The busy flag is given
// back on every way out but kBusy and kObjectGone.
template <class Before>
RequestOutcome RunRequest(BusyGate& gate, RequestChannel& channel, UINT code, bool preset_failure,
                          RequestRecord& record, Before&& before) {
  if (!gate.ClaimBusy()) return RequestOutcome::kBusy;
  record.hresult = S_OK;
  record.result = preset_failure ? kResultFailure : kResultSuccess;
  record.result2 = 0;
  record.completion = 0;
  RequestWatch watch;
  HANDLE event = nullptr;
  bool with_worker = false;  // the worker has the record until its event is set
  bool failed = false;
  int failure_line = 0;
  try {
    std::forward<Before>(before)();
    if (!channel.WorkerEnabled()) {
      const int handler_line = __LINE__ + 2;
      try {
        channel.RunHere(code, record);
      } catch (...) {
        // A download names the line of the failing call.
        if (code == kRequestDownload) failure_line = handler_line;
        throw;
      }
    } else {
      event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (event == nullptr) throw std::bad_alloc();
      record.completion = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event));
      if (!channel.PostToWorker(code, &record)) {
        CloseHandle(event);
        channel.ReportPostFailure();
        record.result = kResultFailure;
        gate.ReleaseBusy();
        return RequestOutcome::kNotPosted;
      }
      with_worker = true;
      watch.record = &record;
      channel.WatchRequest(&watch);
      if (PumpingWait(event) == 0) WaitForSingleObject(event, INFINITE);
      with_worker = false;
    }
  } catch (...) {
    failed = true;
  }
  // A failure inside a message dispatched during the wait: the worker
  // still has the record, which lives in this frame, so the wait goes on.
  while (with_worker) {
    try {
      if (PumpingWait(event) == 0) WaitForSingleObject(event, INFINITE);
      with_worker = false;
    } catch (...) {
    }
  }
  if (event != nullptr) CloseHandle(event);
  if (watch.object_destroyed) return RequestOutcome::kObjectGone;
  if (watch.record != nullptr) channel.WatchRequest(nullptr);
  if (failed) {
    RecordCallerSideFailure(gate, failure_line);
    record.result = kResultFailure;
  }
  gate.ReleaseBusy();
  return failed ? RequestOutcome::kCallerFailure : RequestOutcome::kDone;
}

}  // namespace wfdispatch
