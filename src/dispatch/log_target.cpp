#include "dispatch/log_target.h"

#include <windows.h>

namespace wfdispatch {
namespace {

bool HasSystemEventLog() {
  // The high bit of GetVersion is set only on the Windows 9x family, which
  // has no event log.
  return (GetVersion() & 0x80000000u) == 0;
}

}  // namespace

LogTarget::LogTarget(const char* version_text)
    : version_text_(version_text ? version_text : ""), event_log_platform_(HasSystemEventLog()) {}

void LogTarget::SetLogFilePath(const std::string& path) {
  std::string copy = path;  // allocate outside the lock
  platform::LockGuard guard(path_lock_);
  log_file_path_.swap(copy);
}

std::string LogTarget::LogFilePath() const {
  platform::LockGuard guard(path_lock_);
  return log_file_path_;
}

void LogTarget::SwitchDebugOn() {
  // Two threads may both find the DEBUG line; switching twice is harmless.
  ImapSetFullCommandLog(engine_.load(), 1);
  debug_.store(true);
}

}  // namespace wfdispatch
