// Waiting on a thread that owns COM objects.
//
// The component raises its events on the thread that created it, by
// window messages sent to a hidden window of that thread. A request member
// pumps them itself while it waits; between requests the client has to:
// a thread that sleeps, or blocks in a plain wait, holds every
// notification (and the component's thread that sends it) until it
// dispatches messages again.
#pragma once

#include <windows.h>

namespace wfmail {

// Dispatches this thread's window messages for `milliseconds`, or until
// `stop` (an event, or null for none) is signalled. True when it was.
bool PumpMessagesFor(DWORD milliseconds, HANDLE stop);

// Dispatches whatever is queued for this thread now, without waiting.
void DispatchQueuedMessages();

}  // namespace wfmail
