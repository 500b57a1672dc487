#include "dispatch/pumping_wait.h"

namespace wfdispatch {
namespace {

bool IsSignalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

}  // namespace

int PumpingWait(HANDLE event) {
  bool quit_seen = false;
  WPARAM quit_code = 0;
  int outcome = 0;
  for (;;) {
    // MWMO_INPUTAVAILABLE: input already queued (seen but not removed by
    // an earlier peek of the client) also ends the wait.
    const DWORD waited =
        MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (waited == WAIT_OBJECT_0) {
      outcome = 1;
      break;
    }
    if (waited != WAIT_OBJECT_0 + 1) break;
    MSG message;
    bool signalled = false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit_seen = true;
        quit_code = message.wParam;
      } else {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (IsSignalled(event)) {
        signalled = true;
        break;
      }
    }
    if (signalled) {
      outcome = 1;
      break;
    }
  }
  if (quit_seen) PostQuitMessage(static_cast<int>(quit_code));
  return outcome;
}

void ServicePendingSends() {
  MSG message;
  // With PM_QS_SENDMESSAGE the peek runs the pending sent messages and
  // removes nothing else.
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

bool WaitServicingSends(HANDLE event, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    const DWORD left = elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
    const DWORD waited = MsgWaitForMultipleObjectsEx(1, &event, left, QS_SENDMESSAGE, 0);
    if (waited == WAIT_OBJECT_0) return true;
    if (waited != WAIT_OBJECT_0 + 1) return false;
    ServicePendingSends();
    if (IsSignalled(event)) return true;
  }
}

}  // namespace wfdispatch
