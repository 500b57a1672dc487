// The members that open, check and close the connection.
#include <string>

#include "automation/request_frame.h"
#include "automation/wfimap4_object.h"
#include "com/ansi_text.h"
#include "com/member_shapes.h"
#include "dispatch/request_record.h"
#include "dispatch/result_codes.h"

namespace wfauto {
namespace {

constexpr int32_t kDefaultImapPort = 143;

// A stored MailPort of 0 means the IMAP port; any other value gives its
// low 16 bits (so 65536 + n connects to n).
int32_t PortFromMailPort(long mail_port) {
  return mail_port == 0 ? kDefaultImapPort : static_cast<int32_t>(mail_port & 0xFFFF);
}

// Wipes a converted password once the command is sent.
void Wipe(std::string& text) {
  volatile char* p = text.empty() ? nullptr : &text[0];
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
}

}  // namespace

STDMETHODIMP WfImap4Object::Connect(BSTR strServer, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    wfdispatch::RequestRecord record{};
    record.SetStringArg(0, strServer);
    // Every Connect starts from a closed connection; a secure connection
    // that failed is reported to the add-on from here, its thread.
    return Request(
        wfdispatch::kRequestConnect, record, rVal,
        [&] {
          ImapDisconnect(engine_.get());
          LogPinnedCertificate();
        },
        [&](wfdispatch::RequestRecord& done) { ReportSecureErrorOf(done); });
  });
}

STDMETHODIMP WfImap4Object::Login(BSTR strUser, BSTR strPassword, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    wfdispatch::RequestRecord record{};
    record.SetStringArg(0, strUser);
    record.SetStringArg(1, strPassword);
    return Request(wfdispatch::kRequestLogin, record, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::ProxyAuth(BSTR strUserName, BSTR strUserPath, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    wfdispatch::RequestRecord record{};
    record.SetStringArg(0, strUserName);
    record.SetStringArg(1, strUserPath);
    return Request(wfdispatch::kRequestProxyAuth, record, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::Logout(long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    return Request(wfdispatch::kRequestLogout, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::Noop(long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    return Request(wfdispatch::kRequestNoop, rVal, [] {});
  });
}

// --- handlers ---------------------------------------------------------

HRESULT WfImap4Object::ConnectRequest(wfdispatch::RequestRecord& record) noexcept {
  return HandleRequest(record, [&]() -> HRESULT {
    const BSTR server = record.StringArg(0);
    if (server == nullptr) {
      record.result = wfdispatch::kResultMissingArgument;
      return E_INVALIDARG;
    }
    std::string host;
    if (!wfcom::BstrToAnsi(server, host)) {
      record.result = wfdispatch::kResultOutOfMemory;
      return E_OUTOFMEMORY;
    }
    // Whether the connection is secured is the engine's (a secure channel
    // installed through SSL); the port is never changed for it.
    record.result = static_cast<int32_t>(
        ImapConnect(engine_.get(), host.c_str(), PortFromMailPort(mail_port_.load())));
    return S_OK;
  });
}

HRESULT WfImap4Object::LoginRequest(wfdispatch::RequestRecord& record) noexcept {
  std::string password;
  try {
    const BSTR user_text = record.StringArg(0);
    const BSTR password_text = record.StringArg(1);
    // No result is set: rVal stays 0.
    if (user_text == nullptr || password_text == nullptr) return E_INVALIDARG;
    std::string user;
    if (!wfcom::BstrToAnsi(user_text, user) || !wfcom::BstrToAnsi(password_text, password)) {
      Wipe(password);
      return E_OUTOFMEMORY;
    }
    record.result = static_cast<int32_t>(ImapLogin(engine_.get(), user.c_str(), password.c_str()));
    Wipe(password);
    return S_OK;
  } catch (...) {
    Wipe(password);
    LogError("Exception logging in. __LINE__");
    record.result = wfdispatch::kResultFailure;
    return S_OK;
  }
}

HRESULT WfImap4Object::ProxyAuthRequest(wfdispatch::RequestRecord& record) noexcept {
  return HandleRequest(record, [&]() -> HRESULT {
    const BSTR user_text = record.StringArg(0);
    const BSTR path_text = record.StringArg(1);
    if (user_text == nullptr) return E_INVALIDARG;
    std::string user;
    std::string path;
    if (!wfcom::BstrToAnsi(user_text, user)) return E_OUTOFMEMORY;
    // An empty user path is the same as none: the command names one user.
    const bool with_path = SysStringLen(path_text) != 0;
    if (with_path && !wfcom::BstrToAnsi(path_text, path)) return E_OUTOFMEMORY;
    record.result = static_cast<int32_t>(
        ImapProxyAuth(engine_.get(), user.c_str(), with_path ? path.c_str() : nullptr));
    return S_OK;
  });
}

// The engine's operations raise nothing: their results are the codes.
HRESULT WfImap4Object::LogoutRequest(wfdispatch::RequestRecord& record) noexcept {
  record.result = static_cast<int32_t>(ImapLogout(engine_.get()));
  return S_OK;
}

HRESULT WfImap4Object::NoopRequest(wfdispatch::RequestRecord& record) noexcept {
  record.result = static_cast<int32_t>(ImapNoop(engine_.get()));
  return S_OK;
}

STDMETHODIMP WfImap4Object::Disconnect(long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    wfdispatch::BusyClaim claim(busy_);
    if (!claim) {
      *rVal = wfdispatch::kResultBusy;
      return S_OK;
    }
    ImapDisconnect(engine_.get());
    *rVal = wfdispatch::kResultSuccess;
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::IsConnected(long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    wfdispatch::BusyClaim claim(busy_);
    if (!claim) {
      *rVal = wfdispatch::kResultBusy;
      return S_OK;
    }
    *rVal = static_cast<long>(ImapIsConnected(engine_.get()));
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::GetSocketHandle(long* rVal) {
  return Boundary([&] {
    return wfcom::GetValue(rVal,
                           [&] { return static_cast<long>(ImapGetSocketHandle(engine_.get())); });
  });
}

STDMETHODIMP WfImap4Object::GetLastErrorString(BSTR* strError) {
  return Boundary([&] {
    return wfcom::GetAnsiString(strError, [&]() -> std::string {
      // The engine's own text wins; the object's text (a failure on the
      // caller's side of a request) only shows while the engine has none.
      const char* engine_text = ImapGetLastErrorText(engine_.get());
      if (engine_text != nullptr && engine_text[0] != '\0') return engine_text;
      return busy_.LastErrorText();
    });
  });
}

}  // namespace wfauto
