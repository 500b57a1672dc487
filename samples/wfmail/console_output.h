// What wfmail prints: time-stamped lines, the component's notifications
// and the outcome of each operation.
#pragma once

#include <windows.h>

#include <string>

#include "event_sink.h"
#include "session.h"

namespace wfmail {

// Lines on stdout, each stamped with the seconds since the program
// started and flushed at once, so that a reader of a pipe sees a
// notification when it arrives.
class Console {
 public:
  Console() : start_(GetTickCount64()) {}
  void Print(const char* format, ...)
#ifdef __GNUC__
      __attribute__((format(printf, 2, 3)))
#endif
      ;

 private:
  ULONGLONG start_;
};

// A UTF-16 text in the console's code page.
std::string ToConsole(const std::wstring& text);

// The names of the message flag bits set in `bits` ("\\Seen \\Flagged"),
// or "(none)".
std::string FlagNames(long bits);

// Prints every notification as one line.
class EventPrinter final : public EventHandler {
 public:
  explicit EventPrinter(Console& console) : console_(console) {}
  void OnStatus(long event, long value1, long value2) override;
  void OnAlert(const std::wstring& text) override;
  // While set, status events go to handler instead (a command that shows
  // them its own way); null prints them again.
  void Divert(EventHandler* handler) { divert_ = handler; }

 private:
  Console& console_;
  EventHandler* divert_ = nullptr;
};

// Prints how `what` went: "ok", the component's result code with its
// meaning and the component's error text, or the failed HRESULT. True when
// it went well.
bool Report(Console& console, const Session& session, const std::string& what, const Outcome& outcome);

}  // namespace wfmail
