#include "message_pump.h"

namespace wfmail {

void DispatchQueuedMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool PumpMessagesFor(DWORD milliseconds, HANDLE stop) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  const DWORD handle_count = stop ? 1 : 0;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Sent messages (the component's notifications) are delivered inside
    // the wait itself; posted ones wake it and are dispatched below.
    const DWORD woke = MsgWaitForMultipleObjectsEx(handle_count, &stop, static_cast<DWORD>(deadline - now),
                                                   QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (handle_count == 1 && woke == WAIT_OBJECT_0) return true;
    if (woke == WAIT_OBJECT_0 + handle_count) {
      DispatchQueuedMessages();
    } else if (woke != WAIT_TIMEOUT) {
      return false;  // a failed wait: give up waiting rather than spin
    }
  }
}

}  // namespace wfmail
