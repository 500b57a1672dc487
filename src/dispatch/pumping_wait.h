// Waits on the client's thread that keep its messages moving.
#pragma once

#include <windows.h>

namespace wfdispatch {

// Waits without a limit until event is signalled, dispatching the thread's
// messages meanwhile (translated, one at a time, testing the event after
// each), so that notifications sent to the thread's windows are raised
// and the client's own windows stay alive. 1 when the event was
// signalled, 0 when the wait failed. A quit message taken from the queue
// meanwhile is posted again when the wait ends, so the client's own loop
// still sees it.
int PumpingWait(HANDLE event);

// Waits up to timeout_ms for event, running only the messages other
// threads send to this thread's windows (nothing posted is taken), so
// that a thread blocked in a synchronous send to this one can go on.
// True when the event was signalled.
bool WaitServicingSends(HANDLE event, DWORD timeout_ms);

// Runs the messages other threads have already sent to this thread.
void ServicePendingSends();

}  // namespace wfdispatch
