// Notifications: carried from any thread to the client's thread through
// the hidden window, and raised there as the Status and OnAlert events or
// as the client's function callbacks.
#include "automation/wfimap4_object.h"

#include "com/ansi_text.h"
#include "com/unique_handles.h"
#include "dispatch/guarded_call.h"

namespace wfauto {
namespace {

using StatusCallback = void(WINAPI*)(long nEvent, long nValue1, long nValue2, long nUserDefined);
using AlertCallback = void(WINAPI*)(BSTR strMessage, long nUserDefined);

constexpr DISPID kStatusDispid = 1;
constexpr DISPID kAlertDispid = 2;

}  // namespace

bool WfImap4Object::HasListeners() const {
  return status_callback_.load() != 0 || alert_callback_.load() != 0 || events_.HasSinks();
}

void WfImap4Object::SendNotification(const wfdispatch::NotificationRecord& record) {
  // The receiver has updated the counts already. Without a worker the
  // requests run on the client's thread and nothing is delivered; with
  // nobody to observe it, a notification would only cost the sender a
  // wait for the client's thread.
  if (closing_.load() || worker_enabled_.load() == 0 || !window_.exists()) return;
  if (!HasListeners()) return;
  window_.Send(record);
}

void WfImap4Object::RaiseNotification(const wfdispatch::NotificationRecord& record) noexcept {
  if (closing_.load()) return;
  // A handler may let go of the client's last reference.
  AddRef();
  try {
    if (record.event == wfdispatch::kAlertNotification) {
      FireAlert(reinterpret_cast<const char*>(record.value1));
    } else {
      FireStatus(record.event, static_cast<long>(record.value1), static_cast<long>(record.value2));
    }
  } catch (...) {
    // Out of memory for a snapshot or a text: this notification is lost.
  }
  // When the client has let go meanwhile, the Release below tears the
  // object down: the notification has been raised, so the sender is let go
  // first rather than left waiting on a window that is going away. Only
  // then: the reply is one more round through the system for every
  // notification. (The client's references are all taken on this thread.)
  if (MayHoldLastReference() && InSendMessage()) ReplyMessage(0);
  Release();
}

void WfImap4Object::FireStatus(long event, long value1, long value2) {
  intptr_t callback = status_callback_.load();
  if (callback != 0) {
    const long user = static_cast<long>(status_callback_user_.load());
    auto call = [&] { reinterpret_cast<StatusCallback>(callback)(event, value1, value2, user); };
    if (!wfdispatch::CallGuarded(call)) {
      // Removed unless the client has set another one meanwhile; later
      // notifications go to the events.
      status_callback_.compare_exchange_strong(callback, 0);
      LogError("Error calling Status Callback!\r\n");
    }
    return;
  }
  VARIANTARG args[3];  // last argument first
  for (VARIANTARG& arg : args) {
    VariantInit(&arg);
    V_VT(&arg) = VT_I4;
  }
  V_I4(&args[0]) = value2;
  V_I4(&args[1]) = value1;
  V_I4(&args[2]) = event;
  wfcom::FireToSinks(events_.SnapshotSinks(), kStatusDispid, args, 3);
}

void WfImap4Object::FireAlert(const char* text) {
  wfcom::unique_bstr message(wfcom::AnsiToNewBstr(text));
  if (!message) return;
  intptr_t callback = alert_callback_.load();
  if (callback != 0) {
    const long user = static_cast<long>(alert_callback_user_.load());
    const BSTR argument = message.get();
    auto call = [&] { reinterpret_cast<AlertCallback>(callback)(argument, user); };
    if (!wfdispatch::CallGuarded(call)) {
      alert_callback_.compare_exchange_strong(callback, 0);
      LogError("Error calling Alert Callback!\r\n");
    }
    return;
  }
  VARIANTARG arg;
  VariantInit(&arg);
  V_VT(&arg) = VT_BSTR;
  V_BSTR(&arg) = message.get();  // still owned by message
  wfcom::FireToSinks(events_.SnapshotSinks(), kAlertDispid, &arg, 1);
}

}  // namespace wfauto
