#include "dispatch/write_log.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "automation/com/unique_handle.h"
#include "dispatch/event_log.h"
#include "dispatch/log_target.h"

namespace wfdispatch {
namespace {

constexpr char kDebugSwitch[] = "DEBUG\r\n";

void WriteBytes(HANDLE file, const char* bytes, size_t length) {
  // Write failures are not reported: there is nowhere left to report them.
  DWORD written = 0;
  WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr);
}

void ReportOpenFailure(const LogTarget& target, const std::string& path, DWORD error) {
  if (target.event_logging() == 0) return;
  char text[96];
  std::snprintf(text, sizeof text, "IMAP4 FileLog error#: %lu\r\nError opening logfile.",
                static_cast<unsigned long>(error));
  WriteEventLogEntry(target, text, kEventLogOpenFailed, EVENTLOG_ERROR_TYPE, path.data(),
                     static_cast<DWORD>(path.size()));
}

// Reads the first bytes of the file and tells whether they are the DEBUG
// switch line.
bool StartsWithDebugSwitch(HANDLE file) {
  char head[sizeof kDebugSwitch] = {};
  DWORD read = 0;
  if (!ReadFile(file, head, sizeof kDebugSwitch - 1, &read, nullptr)) return false;
  return read > 5 && std::strcmp(head, kDebugSwitch) == 0;
}

}  // namespace

int WriteLog(const char* text, int report, intptr_t owner) {
  LogTarget* target = reinterpret_cast<LogTarget*>(owner);
  if (target == nullptr || text == nullptr || text[0] == '\0') return 0;
  try {
    const std::string path = target->LogFilePath();
    if (path.empty()) return 0;

    // No sharing: concurrent writers of the same object (client, worker
    // and engine threads) never interleave within a line; one that finds
    // the file held loses its text.
    wfcom::unique_hfile file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      ReportOpenFailure(*target, path, GetLastError());
      return 0;
    }

    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart == 0) {
      const std::string header =
          std::string("Wrenfold IMAP4 version ") + target->version_text() + "\r\n";
      WriteBytes(file.get(), header.data(), header.size());
    } else if (!target->debug() && StartsWithDebugSwitch(file.get())) {
      target->SwitchDebugOn();
    }

    SetFilePointer(file.get(), 0, nullptr, FILE_END);
    if (report != 0 && target->event_logging() != 0) {
      WriteEventLogEntry(*target, text, kEventLogWarning, EVENTLOG_WARNING_TYPE, nullptr, 0);
    }
    const size_t length = std::strlen(text);
    WriteBytes(file.get(), text, length);
    if (text[length - 1] != '\n') WriteBytes(file.get(), "\r\n", 2);
  } catch (...) {
    // Out of memory copying the path: the text is lost, as for a file that
    // cannot be opened.
  }
  return 0;
}

}  // namespace wfdispatch
