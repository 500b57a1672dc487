#include "dispatch/log_target.h"

#include "dispatch/event_log.h"

namespace wfdispatch {

LogTarget::LogTarget(const char* version_text)
    : version_text_(version_text ? version_text : ""),
      event_log_platform_(SystemEventLogPresent()) {}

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
