// The system event log, POSIX backend: there is none, so nothing is
// reported and the log file is the only record.
#include "dispatch/event_log.h"

namespace wfdispatch {

bool SystemEventLogPresent() { return false; }

bool WriteEventLogEntry(const LogTarget&, const char*, uint32_t, EventType, const void*,
                        uint32_t) {
  return false;
}

}  // namespace wfdispatch
