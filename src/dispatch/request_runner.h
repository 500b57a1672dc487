// The caller's side of a request.
//
// A request member claims the busy flag, runs the steps that belong to the
// caller's thread (for example Connect closing the old connection), then
// the request's handler, and gives the flag back. The handler stores the
// member's result code itself and returns the member's HRESULT; it
// catches its own failures (result 9). A failure that escapes to here was
// raised on the caller's side: it becomes result 9 with the last-error
// text that GetLastErrorString reports.
//
// The handler runs on the calling thread, as for an object whose worker
// thread could not be started.
#pragma once

#include <windows.h>

#include <utility>

#include "dispatch/busy_gate.h"
#include "dispatch/result_codes.h"

namespace wfdispatch {

// Sets the caller-side failure text: "Error Processing request. wfImap4: "
// followed by this module's build time stamp.
void RecordCallerSideFailure(BusyGate& gate);

template <class BeforeRequest, class Handler>
HRESULT RunRequest(BusyGate& gate, long* result, BeforeRequest&& before_request, Handler&& handler) {
  BusyClaim claim(gate);
  if (!claim) {
    *result = kResultBusy;
    return S_OK;
  }
  try {
    std::forward<BeforeRequest>(before_request)();
    return std::forward<Handler>(handler)();
  } catch (...) {
    RecordCallerSideFailure(gate);
    *result = kResultFailure;
    return S_OK;
  }
}

}  // namespace wfdispatch
