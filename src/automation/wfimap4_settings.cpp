// The configuration properties and the notification callbacks.
//
// Guarded accessors claim the busy flag, so that a client's event handler
// cannot change them under a running request; the others run at once.
#include <string>

#include "automation/ansi_text.h"
#include "automation/wfimap4_object.h"
#include "platform/codepage.h"

namespace wfimap4 {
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

// Runs a guarded accessor's work: E_ACCESSDENIED while a request runs.
template <class Work>
HRESULT Guarded(wfdispatch::BusyGate& gate, Work&& work) {
  wfdispatch::BusyClaim claim(gate);
  if (!claim) return E_ACCESSDENIED;
  return work();
}

}  // namespace

// --- guarded ----------------------------------------------------------

STDMETHODIMP WfImap4Object::get_MailPort(long* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return Guarded(busy_, [&] {
      *pVal = mail_port_.load();
      return S_OK;
    });
  });
}

STDMETHODIMP WfImap4Object::put_MailPort(long newVal) {
  return Boundary([&]() -> HRESULT {
    return Guarded(busy_, [&] {
      mail_port_.store(newVal);
      return S_OK;
    });
  });
}

STDMETHODIMP WfImap4Object::get_Recent(long* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return Guarded(busy_, [&] {
      *pVal = recent_count();
      return S_OK;
    });
  });
}

STDMETHODIMP WfImap4Object::get_MessageCount(long* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return Guarded(busy_, [&] {
      *pVal = message_count();
      return S_OK;
    });
  });
}

STDMETHODIMP WfImap4Object::get_TimeOut(long* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return Guarded(busy_, [&] {
      *pVal = timeout_seconds_.load();
      return S_OK;
    });
  });
}

STDMETHODIMP WfImap4Object::put_TimeOut(long newVal) {
  return Boundary([&]() -> HRESULT {
    return Guarded(busy_, [&] {
      timeout_seconds_.store(newVal);
      ImapSetTimeout(engine_, newVal);
      return S_OK;
    });
  });
}

// --- not guarded ------------------------------------------------------

STDMETHODIMP WfImap4Object::get_Version(BSTR* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = AnsiToNewBstr(VersionText());
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

STDMETHODIMP WfImap4Object::get_PerformanceMode(long* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = worker_enabled_.load() == 0 ? 1 : 0;
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::put_PerformanceMode(long newVal) {
  return Boundary([&]() -> HRESULT {
    // Requests can only go back to a worker that exists.
    worker_enabled_.store(newVal == 0 && worker_started_ ? 1 : 0);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::get_TempDirectory(BSTR* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::string directory;
    {
      platform::LockGuard guard(settings_lock_);
      directory = temp_directory_;
    }
    *pVal = AnsiToNewBstr(directory.c_str());
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

STDMETHODIMP WfImap4Object::put_TempDirectory(BSTR newVal) {
  return Boundary([&]() -> HRESULT {
    std::string directory;
    if (SysStringLen(newVal) != 0) {
      if (!BstrToAnsi(newVal, directory)) return E_OUTOFMEMORY;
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
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    *pVal = AnsiToNewBstr(LogFilePath().c_str());
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

STDMETHODIMP WfImap4Object::put_LogFile(BSTR newVal) {
  return Boundary([&]() -> HRESULT {
    // The old path goes first: when the new one cannot be converted,
    // logging is off rather than going on to the old file.
    SetLogFilePath(std::string());
    if (newVal == nullptr) return S_OK;
    std::string path;
    if (!BstrToAnsi(newVal, path)) return E_OUTOFMEMORY;
    SetLogFilePath(path);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::get_EventLogging(long* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = event_logging();
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::put_EventLogging(long newVal) {
  return Boundary([&]() -> HRESULT {
    set_event_logging(newVal);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::get_OptionFlags(long* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = option_flags_.load();
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::put_OptionFlags(long newVal) {
  return Boundary([&]() -> HRESULT {
    option_flags_.store(newVal);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::get_Tag(BSTR* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    wfcom::unique_bstr copy;
    if (!wfcom::unique_bstr::copy_of(tag_.get(), copy)) return E_OUTOFMEMORY;
    // A client always gets a string, never a null one.
    if (!copy && !wfcom::unique_bstr::copy_of(L"", 0, copy)) return E_OUTOFMEMORY;
    *pVal = copy.release();
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::put_Tag(BSTR newVal) {
  return Boundary([&]() -> HRESULT {
    wfcom::unique_bstr copy;
    if (!wfcom::unique_bstr::copy_of(newVal, copy)) return E_OUTOFMEMORY;
    tag_ = std::move(copy);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::SetOnAlertCallback(long nPointer, long nUserDefined) {
  return Boundary([&]() -> HRESULT {
    alert_callback_user_.store(nUserDefined);
    alert_callback_.store(nPointer);
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::SetStatusCallback(long nPointer, long nUserDefined) {
  return Boundary([&]() -> HRESULT {
    status_callback_user_.store(nUserDefined);
    status_callback_.store(nPointer);
    return S_OK;
  });
}

}  // namespace wfimap4
