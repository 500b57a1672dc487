// Entries in the system event log, source "Wrenfold IMAP4 Object".
//
// The message table of the module holds the identifiers below, each with
// the text "%1!s!\r\n" (the entry's one insertion string).
#pragma once

#include <windows.h>

namespace wfdispatch {

class LogTarget;

constexpr DWORD kEventLogSuccess = 0x00001004;      // not reported by this module
constexpr DWORD kEventLogInformation = 0x40001003;  // not reported by this module
constexpr DWORD kEventLogWarning = 0x80001001;      // a logged text of the main object
constexpr DWORD kEventLogOpenFailed = 0xC0001002;   // the log file could not be opened

// Reports text with the process account's security identifier and the
// optional raw data. False when the platform has no event log, the
// account or the event source cannot be found, or the report fails.
bool WriteEventLogEntry(const LogTarget& target, const char* text, DWORD event_id, WORD event_type,
                        const void* data, DWORD data_size);

}  // namespace wfdispatch
