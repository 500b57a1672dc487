/*
 * Turns numbers, UTF-16 text and operation results into time-stamped console lines. EventPrinter
 * formats notifications and Report formats outcomes, and both write through Console::Print. UTF-16
 * text goes through ToConsole first, since Print works on narrow strings. While a diversion is
 * set, EventPrinter passes status events on and prints none of them itself, but alerts are still
 * printed here.
 */
#include "console_output.h"

#include <cstdarg>
#include <cstdio>

namespace wfmail {
namespace {

struct Named {
  long value;
  const char* name;
};

// The result codes a client sees in rVal.
constexpr Named kResultCodes[] = {
    {1, "no completion"},    {2, "the server said BAD"},   {3, "the server said NO"},
    {5, "missing argument"}, {6, "busy"},                  {7, "out of memory"},
    {8, "not connected"},    {9, "failure"},               {10, "no message data or unreadable line"},
    {11, "file unreadable"}, {20, "secure channel failed"}, {110, "no body structure"},
    {10060, "timed out"},    {10061, "connection refused"},
};

// The message flag bits of Status 1.
constexpr Named kFlags[] = {
    {1, "\\Seen"}, {2, "\\Deleted"}, {4, "\\Flagged"}, {8, "\\Answered"}, {16, "\\Recent"}, {32, "\\Draft"},
};

// An exact row wins over the ranges: 10061 gives "connection refused", 10054 has no row and gives
// "socket error", and 42 gives "engine result".
const char* ResultName(long code) {
  for (const Named& row : kResultCodes) {
    if (row.value == code) return row.name;
  }
  return code >= 10000 ? "socket error" : "engine result";
}

}  // namespace

// For example, 9 is 1 + 8 and gives "\Seen \Answered". Bits without a row are ignored, so 64 alone
// gives "(none)".
std::string FlagNames(long bits) {
  std::string names;
  for (const Named& row : kFlags) {
    if ((bits & row.value) == 0) continue;
    if (!names.empty()) names += ' ';
    names += row.name;
  }
  return names.empty() ? "(none)" : names;
}

// The newline is added here, so callers pass none. Text from outside the program belongs in a %s
// argument, not in format, where a % in it would be read as a conversion.
void Console::Print(const char* format, ...) {
  std::printf("[%7.3f] ", static_cast<double>(GetTickCount64() - start_) / 1000.0);
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::printf("\n");
  std::fflush(stdout);
}

std::string ToConsole(const std::wstring& text) {
  // WideCharToMultiByte treats a length of 0 as an error.
  if (text.empty()) return std::string();
  const UINT code_page = GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_ACP;
  const int wide_length = static_cast<int>(text.size());
  // This first call only measures. Because the length is passed explicitly, no terminating NUL is
  // counted and out gets exactly the converted bytes.
  const int length = WideCharToMultiByte(code_page, 0, text.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), wide_length, &out[0], length, nullptr, nullptr);
  return out;
}

void EventPrinter::OnStatus(long event, long value1, long value2) {
  if (divert_ != nullptr) {
    divert_->OnStatus(event, value1, value2);
    return;
  }
  switch (event) {
    case 1: console_.Print("FLAGS    message %ld: %s", value2, FlagNames(value1).c_str()); break;
    case 2: console_.Print("EXISTS   %ld messages in the mailbox", value1); break;
    case 3: console_.Print("RECENT   %ld recent", value1); break;
    case 4: console_.Print("EXPUNGE  message %ld", value2); break;
    case 100:
      // value1 is the total and value2 the bytes so far; both zero mark the end.
      if (value1 == 0 && value2 == 0) {
        console_.Print("PROGRESS done");
      } else {
        console_.Print("PROGRESS %ld of %ld bytes", value2, value1);
      }
      break;
    case 101:
      if (value1 == 0) {
        console_.Print("ENVELOPES done");
      } else {
        console_.Print("ENVELOPE message %ld", value1);
      }
      break;
    case 102: console_.Print(value1 ? "DOWNLOAD fetched, processing" : "DOWNLOAD done"); break;
    default: console_.Print("STATUS   %ld (%ld, %ld)", event, value1, value2); break;
  }
}

void EventPrinter::OnAlert(const std::wstring& text) { console_.Print("ALERT    %s", ToConsole(text).c_str()); }

bool Report(Console& console, const Session& session, const std::string& what, const Outcome& outcome) {
  // E_NOTIMPL is itself a failed HRESULT, so it has to be tested before FAILED.
  if (outcome.hr == E_NOTIMPL) {
    console.Print("%s: not available in this build of the component", what.c_str());
    return false;
  }
  if (FAILED(outcome.hr)) {
    console.Print("%s: failed, HRESULT 0x%08lX", what.c_str(), static_cast<unsigned long>(outcome.hr));
    return false;
  }
  // hr tells whether the call worked and code how the operation ended, so code is looked at only
  // after hr.
  if (outcome.code != 0) {
    // Trailing line breaks are cut below so that the report stays on one line.
    std::string error = ToConsole(session.LastError());
    while (!error.empty() && (error.back() == '\r' || error.back() == '\n')) error.pop_back();
    console.Print("%s: result %ld (%s)%s%s", what.c_str(), outcome.code, ResultName(outcome.code),
                  error.empty() ? "" : ": ", error.c_str());
    return false;
  }
  console.Print("%s: ok", what.c_str());
  return true;
}

}  // namespace wfmail
