#include "dispatch/write_log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dispatch/event_log.h"
#include "dispatch/log_target.h"
#include "platform/file.h"

namespace wfdispatch {
namespace {

constexpr char kDebugSwitch[] = "DEBUG\r\n";

void WriteBytes(platform::File& file, const char* bytes, size_t length) {
  // Write failures are not reported: there is nowhere left to report them.
  file.Write(bytes, static_cast<uint32_t>(length));
}

void ReportOpenFailure(const LogTarget& target, const std::string& path,
                       platform::ErrorCode error) {
  if (target.event_logging() == 0) return;
  char text[96];
  std::snprintf(text, sizeof text, "IMAP4 FileLog error#: %lu\r\nError opening logfile.",
                static_cast<unsigned long>(error));
  WriteEventLogEntry(target, text, kEventLogOpenFailed, EventType::kError, path.data(),
                     static_cast<uint32_t>(path.size()));
}

// Reads the first bytes of the file and tells whether they are the DEBUG
// switch line.
bool StartsWithDebugSwitch(platform::File& file) {
  char head[sizeof kDebugSwitch] = {};
  uint32_t read = 0;
  if (file.Read(head, sizeof kDebugSwitch - 1, read) != platform::kOk) return false;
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
    platform::File file;
    const platform::ErrorCode error =
        platform::File::Open(path.c_str(), platform::FileAccess::ReadWrite,
                             platform::FileDisposition::OpenAlways, platform::FileShare::None,
                             platform::FileAttribute::Normal, file);
    if (error != platform::kOk) {
      ReportOpenFailure(*target, path, error);
      return 0;
    }

    uint64_t size = 0;
    if (file.Size(size) == platform::kOk && size == 0) {
      const std::string header =
          std::string("Wrenfold IMAP4 version ") + target->version_text() + "\r\n";
      WriteBytes(file, header.data(), header.size());
    } else if (!target->debug() && StartsWithDebugSwitch(file)) {
      target->SwitchDebugOn();
    }

    file.Seek(0, platform::SeekOrigin::End);
    if (report != 0 && target->event_logging() != 0) {
      WriteEventLogEntry(*target, text, kEventLogWarning, EventType::kWarning, nullptr, 0);
    }
    const size_t length = std::strlen(text);
    WriteBytes(file, text, length);
    if (text[length - 1] != '\n') WriteBytes(file, "\r\n", 2);
  } catch (...) {
    // Out of memory copying the path: the text is lost, as for a file that
    // cannot be opened.
  }
  return 0;
}

}  // namespace wfdispatch
