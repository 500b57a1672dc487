// The configuration properties and the notification callbacks.
//
// Guarded accessors claim the busy flag, so that a client's event handler
// cannot change them under a running request; the others run at once.
#include <string>

#include "automation/module_version.h"
#include "automation/wfimap4_object.h"
#include "com/ansi_text.h"
#include "com/member_shapes.h"
#include "platform/codepage.h"

namespace wfauto {
namespace {

// The temporary directory field holds 260 bytes with its terminator.
constexpr size_t kTempDirectoryCapacity = 259;

// Steps by characters of the code page: in a double-byte code page the
// second byte of a character may be 0x5C without being a backslash.
bool EndsWithBackslash(const std::string& text) {
  const char* last = nullptr;
  for (const char* p = text.c_str(); *p != '\0'; p = platform::NextChar(p)) last = p;
  return last != nullptr && *last == '\\';
}

}  // namespace

// --- guarded ----------------------------------------------------------

STDMETHODIMP WfImap4Object::get_MailPort(long* pVal) {
  return Boundary(
      [&] { return wfcom::GetGuarded(busy_, pVal, [&] { return mail_port_.load(); }); });
}

STDMETHODIMP WfImap4Object::put_MailPort(long newVal) {
  return Boundary([&] { return wfcom::PutGuarded(busy_, [&] { mail_port_.store(newVal); }); });
}

STDMETHODIMP WfImap4Object::get_Recent(long* pVal) {
  return Boundary([&] { return wfcom::GetGuarded(busy_, pVal, [&] { return recent_count(); }); });
}

STDMETHODIMP WfImap4Object::get_MessageCount(long* pVal) {
  return Boundary([&] { return wfcom::GetGuarded(busy_, pVal, [&] { return message_count(); }); });
}

STDMETHODIMP WfImap4Object::get_TimeOut(long* pVal) {
  return Boundary(
      [&] { return wfcom::GetGuarded(busy_, pVal, [&] { return timeout_seconds_.load(); }); });
}

STDMETHODIMP WfImap4Object::put_TimeOut(long newVal) {
  return Boundary([&] {
    return wfcom::PutGuarded(busy_, [&] {
      timeout_seconds_.store(newVal);
      ImapSetTimeout(engine_.get(), newVal);
    });
  });
}

// --- not guarded ------------------------------------------------------

STDMETHODIMP WfImap4Object::get_Version(BSTR* pVal) {
  return Boundary([&] { return wfcom::GetAnsiString(pVal, [] { return VersionText(); }); });
}

STDMETHODIMP WfImap4Object::get_PerformanceMode(long* pVal) {
  return Boundary(
      [&] { return wfcom::GetValue(pVal, [&] { return worker_enabled_.load() == 0 ? 1L : 0L; }); });
}

STDMETHODIMP WfImap4Object::put_PerformanceMode(long newVal) {
  return Boundary([&] {
    // Requests can only go back to a worker that exists.
    worker_enabled_.store(newVal == 0 && worker_started_ ? 1 : 0);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::get_TempDirectory(BSTR* pVal) {
  return Boundary([&] {
    return wfcom::GetAnsiString(pVal, [&] {
      platform::LockGuard guard(settings_lock_);
      return temp_directory_;
    });
  });
}

STDMETHODIMP WfImap4Object::put_TempDirectory(BSTR newVal) {
  return Boundary([&]() -> HRESULT {
    std::string directory;
    if (SysStringLen(newVal) != 0) {
      if (!wfcom::BstrToAnsi(newVal, directory)) return E_OUTOFMEMORY;
      if (!directory.empty() && !EndsWithBackslash(directory)) directory += '\\';
      // A directory the field cannot hold is refused whole: a cut path
      // would name some other directory.
      if (directory.size() > kTempDirectoryCapacity) return E_INVALIDARG;
    }
    // An empty value sends temporary files to the system's directory.
    platform::LockGuard guard(settings_lock_);
    temp_directory_.swap(directory);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::get_LogFile(BSTR* pVal) {
  return Boundary([&] { return wfcom::GetAnsiString(pVal, [&] { return LogFilePath(); }); });
}

STDMETHODIMP WfImap4Object::put_LogFile(BSTR newVal) {
  return Boundary([&]() -> HRESULT {
    // The old path goes first: when the new one cannot be converted,
    // logging is off rather than going on to the old file.
    SetLogFilePath(std::string());
    if (newVal == nullptr) return S_OK;
    std::string path;
    if (!wfcom::BstrToAnsi(newVal, path)) return E_OUTOFMEMORY;
    SetLogFilePath(path);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::get_EventLogging(long* pVal) {
  return Boundary([&] { return wfcom::GetValue(pVal, [&] { return event_logging(); }); });
}

STDMETHODIMP WfImap4Object::put_EventLogging(long newVal) {
  return Boundary([&] {
    set_event_logging(newVal);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::get_OptionFlags(long* pVal) {
  return Boundary([&] { return wfcom::GetValue(pVal, [&] { return option_flags_.load(); }); });
}

STDMETHODIMP WfImap4Object::put_OptionFlags(long newVal) {
  return Boundary([&] {
    option_flags_.store(newVal);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::get_Tag(BSTR* pVal) {
  return Boundary([&] { return wfcom::GetString(pVal, tag_.get()); });
}

STDMETHODIMP WfImap4Object::put_Tag(BSTR newVal) {
  return Boundary([&] { return wfcom::PutString(newVal, tag_); });
}

STDMETHODIMP WfImap4Object::SetOnAlertCallback(long nPointer, long nUserDefined) {
  return Boundary([&] {
    alert_callback_user_.store(nUserDefined);
    alert_callback_.store(nPointer);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::SetStatusCallback(long nPointer, long nUserDefined) {
  return Boundary([&] {
    status_callback_user_.store(nUserDefined);
    status_callback_.store(nPointer);
    return S_OK;
  });
}

}  // namespace wfauto
