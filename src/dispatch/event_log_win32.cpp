// The system event log, Win32 backend.
#include "dispatch/event_log.h"

#include <windows.h>

#include <vector>

#include "dispatch/log_target.h"

namespace wfdispatch {
namespace {

constexpr char kEventSource[] = "Wrenfold IMAP4 Object";

// The security identifier of the account the process runs under; empty
// when it cannot be found.
std::vector<BYTE> ProcessAccountSid() {
  char user[257];
  DWORD user_length = sizeof user;
  if (!GetUserNameA(user, &user_length)) return {};

  DWORD sid_size = 0;
  DWORD domain_size = 0;
  SID_NAME_USE use;
  // The sizing call must fail for want of a buffer; anything else means
  // the account cannot be looked up at all.
  if (LookupAccountNameA(nullptr, user, nullptr, &sid_size, nullptr, &domain_size, &use) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || sid_size == 0) {
    return {};
  }
  std::vector<BYTE> sid(sid_size);
  std::vector<char> domain(domain_size + 1);
  domain_size = static_cast<DWORD>(domain.size());
  if (!LookupAccountNameA(nullptr, user, sid.data(), &sid_size, domain.data(), &domain_size, &use)) {
    return {};
  }
  return sid;
}

}  // namespace

bool SystemEventLogPresent() {
  // The high bit of GetVersion is set only on the Windows 9x family, which
  // has no event log.
  return (GetVersion() & 0x80000000u) == 0;
}

bool WriteEventLogEntry(const LogTarget& target, const char* text, uint32_t event_id,
                        EventType type, const void* data, uint32_t data_size) {
  if (!target.event_log_platform() || text == nullptr) return false;
  try {
    std::vector<BYTE> sid = ProcessAccountSid();
    if (sid.empty()) return false;
    HANDLE source = RegisterEventSourceA(nullptr, kEventSource);
    if (source == nullptr) return false;
    const char* strings[] = {text};
    BOOL reported = ReportEventA(source, static_cast<WORD>(type), 0, event_id, sid.data(), 1,
                                 data_size, strings, const_cast<void*>(data));
    DeregisterEventSource(source);
    return reported != FALSE;
  } catch (...) {
    return false;
  }
}

}  // namespace wfdispatch
