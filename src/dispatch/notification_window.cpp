/*
 * Hands a NotificationRecord from the sending thread to the sink on the window's thread. Send puts
 * the addresses of record and sink into a synchronous message, so the record can stay in the
 * sender's frame, and Procedure unpacks them. Create and Destroy share one window class, counted
 * in g_class_users.
 */
#include "dispatch/notification_window.h"

#include "dispatch/request_record.h"
#include "platform/sync.h"

namespace wfdispatch {
namespace {

platform::Lock& ClassLock() {
  static platform::Lock lock;
  return lock;
}
int g_class_users = 0;  // under ClassLock()

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  // An address inside this module finds its own handle, even in a DLL; the reference count is
  // unchanged, so nothing has to be freed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ClassLock), &module);
  return module;
}

}  // namespace

bool NotificationWindow::Create(NotificationSink& sink) {
  // Runs before the guard because Destroy takes ClassLock itself.
  Destroy();
  sink_ = &sink;
  const HINSTANCE module = ThisModule();
  platform::LockGuard guard(ClassLock());
  if (g_class_users == 0) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &NotificationWindow::Procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = kClassName;
    // A failure is not checked: another module's objects may hold the
    // class already; the window creation tells.
    RegisterClassW(&window_class);
  }
  // The lock is still held, so no other Destroy can unregister the class before this window exists
  // and is counted.
  window_ = CreateWindowExW(0, kClassName, kClassName, 0, 0, 0, 0, 0, GetDesktopWindow(), nullptr,
                            module, this);
  if (window_ == nullptr) {
    if (g_class_users == 0) UnregisterClassW(kClassName, module);
    return false;
  }
  ++g_class_users;
  return true;
}

void NotificationWindow::Destroy() {
  if (window_ == nullptr) return;
  DestroyWindow(window_);
  window_ = nullptr;
  platform::LockGuard guard(ClassLock());
  // The window goes first, since Windows refuses to unregister a class that still has windows.
  // With two users the count drops to 1 and the class stays.
  if (--g_class_users == 0) UnregisterClassW(kClassName, ThisModule());
}

void NotificationWindow::Send(const NotificationRecord& record) {
  const HWND window = window_;
  if (window == nullptr || sink_ == nullptr) return;
  SendMessageW(window, kNotificationMessage, reinterpret_cast<WPARAM>(&record),
               reinterpret_cast<LPARAM>(sink_));
}

LRESULT CALLBACK NotificationWindow::Procedure(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case kNotificationMessage: {
      const auto* record = reinterpret_cast<const NotificationRecord*>(wparam);
      auto* sink = reinterpret_cast<NotificationSink*>(lparam);
      if (record != nullptr && sink != nullptr) sink->RaiseNotification(*record);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace wfdispatch
