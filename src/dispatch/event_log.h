// Entries in the system event log, source "Wrenfold IMAP4 Object".
//
// The message table of the module holds the identifiers below, each with
// the text "%1!s!\r\n" (the entry's one insertion string). A platform
// without the system event log reports nothing.
#pragma once

#include <cstdint>

namespace wfdispatch {

class LogTarget;

constexpr uint32_t kEventLogSuccess = 0x00001004;      // not reported by this module
constexpr uint32_t kEventLogInformation = 0x40001003;  // not reported by this module
constexpr uint32_t kEventLogWarning = 0x80001001;      // a logged text of the main object
constexpr uint32_t kEventLogOpenFailed = 0xC0001002;   // the log file could not be opened

// The system's event types (EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE).
enum class EventType : uint16_t { kError = 1, kWarning = 2 };

// Whether this platform has the system event log (every NT-family Windows).
bool SystemEventLogPresent();

// Reports text with the process account's security identifier and the
// optional raw data. False when the platform has no event log, the
// account or the event source cannot be found, or the report fails.
bool WriteEventLogEntry(const LogTarget& target, const char* text, uint32_t event_id,
                        EventType type, const void* data, uint32_t data_size);

}  // namespace wfdispatch
