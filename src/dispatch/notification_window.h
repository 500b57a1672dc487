// The hidden window that carries notifications to the client's thread.
//
// Each main object creates one, on its client's thread, of the class
// "WFMAP_MessageWindow". A sender on any thread (the worker, the engine's
// monitor, the client's thread itself) fills a NotificationRecord and
// sends message 1125 synchronously; the window's procedure raises it on
// the client's thread through the sink and only then lets the sender go
// on. The class is registered once per process, by its first user, and
// unregistered when the last window is gone (registering and creating
// from many threads at once otherwise fails now and then under Wine).
#pragma once

#include <windows.h>

#include "dispatch/status_receiver.h"

namespace wfdispatch {

class NotificationSink {
 public:
  // On the window's thread, for each notification message.
  virtual void RaiseNotification(const NotificationRecord& record) noexcept = 0;

 protected:
  ~NotificationSink() = default;
};

class NotificationWindow {
 public:
  static constexpr wchar_t kClassName[] = L"WFMAP_MessageWindow";

  NotificationWindow() = default;
  ~NotificationWindow() { Destroy(); }
  NotificationWindow(const NotificationWindow&) = delete;
  NotificationWindow& operator=(const NotificationWindow&) = delete;

  // Registers the class when needed and creates the window (no style,
  // zero size, the desktop as parent, never shown). False when the window
  // cannot be made.
  bool Create(NotificationSink& sink);
  // On the creating thread: destroys the window, unregisters the class
  // with its last window.
  void Destroy();

  bool exists() const { return window_ != nullptr; }

  // Sends the record to the window and waits until the sink has raised it.
  void Send(const NotificationRecord& record);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  NotificationSink* sink_ = nullptr;
};

}  // namespace wfdispatch
