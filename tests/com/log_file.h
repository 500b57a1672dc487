// The component's log as a client test sees it: a log file of its own in
// the temporary directory, and the event-log entries the component
// reports, caught at its import of ReportEventA.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <memory>
#include <string>
#include <vector>

#include "import_patch.h"

namespace comtest {

// A path in the temporary directory, free for a log file; the file is
// deleted at the end.
class TempLogFile {
 public:
  TempLogFile();
  ~TempLogFile();
  TempLogFile(const TempLogFile&) = delete;
  TempLogFile& operator=(const TempLogFile&) = delete;

  const std::string& path() const { return path_; }
  std::string Content() const;  // empty when there is no file
  void Write(const std::string& content) const;
  bool Exists() const;

 private:
  std::string reserved_;  // an empty unique file that keeps the name ours
  std::string path_;
};

int CountOf(const std::string& text, const std::string& piece);

struct EventLogEntry {
  WORD type;
  DWORD id;
  std::string text;  // the one insertion string
  std::string data;  // the raw data
};

// While it lives, every entry the component reports is recorded here
// instead of going to the system (one recorder at a time).
class EventLogRecorder {
 public:
  explicit EventLogRecorder(IUnknown* component_object);
  ~EventLogRecorder();
  EventLogRecorder(const EventLogRecorder&) = delete;
  EventLogRecorder& operator=(const EventLogRecorder&) = delete;

  bool attached() const { return patch_ && patch_->applied(); }
  const std::vector<EventLogEntry>& entries() const;

 private:
  std::unique_ptr<ImportPatch> patch_;
};

}  // namespace comtest
