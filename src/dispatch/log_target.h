// The log settings of one main object, as WriteLog reads them.
//
// The main object derives from this class; the engine and the objects the
// main object owns log through it (their user value or owner pointer is
// the LogTarget). WriteLog may run on the client's thread, the worker
// thread and the engine's thread at once, so the path is only ever read
// as a copy taken under the lock: a put of LogFile meanwhile never leaves
// a reader with a freed or half-written path.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "imap/imap_client.h"
#include "platform/sync.h"

namespace wfdispatch {

class LogTarget {
 public:
  // version_text: the module's version text, for the header line of a new
  // log file; it must outlive this object.
  explicit LogTarget(const char* version_text);
  LogTarget(const LogTarget&) = delete;
  LogTarget& operator=(const LogTarget&) = delete;

  // An empty path switches the log file off. Throws std::bad_alloc.
  void SetLogFilePath(const std::string& path);
  // A copy of the path; empty when there is none. Throws std::bad_alloc.
  std::string LogFilePath() const;

  long event_logging() const { return event_logging_.load(); }
  void set_event_logging(long value) { event_logging_.store(value); }

  // Whether this platform has the system event log (every NT-family
  // Windows); entries are only ever reported when it does.
  bool event_log_platform() const { return event_log_platform_; }

  // Set once the log file was found to start with "DEBUG\r\n"; it stays set.
  bool debug() const { return debug_.load(); }

  const char* version_text() const { return version_text_; }

  // The engine client whose full command logging the DEBUG switch turns on.
  void set_log_engine(ImapHandle engine) { engine_.store(engine); }

 private:
  friend int WriteLog(const char* text, int report, intptr_t owner);
  void SwitchDebugOn();

  const char* const version_text_;
  const bool event_log_platform_;
  mutable platform::Lock path_lock_;
  std::string log_file_path_;  // guarded by path_lock_
  std::atomic<long> event_logging_{0};
  std::atomic<bool> debug_{false};
  std::atomic<ImapHandle> engine_{nullptr};
};

}  // namespace wfdispatch
