// The members that open, check and close the connection.
#include <string>

#include "automation/ansi_text.h"
#include "automation/wfimap4_object.h"
#include "dispatch/request_runner.h"
#include "dispatch/result_codes.h"

namespace wfimap4 {
namespace {

constexpr int32_t kDefaultImapPort = 143;

// A stored MailPort of 0 means the IMAP port; any other value gives its
// low 16 bits (so 65536 + n connects to n).
int32_t PortFromMailPort(long mail_port) {
  return mail_port == 0 ? kDefaultImapPort : static_cast<int32_t>(mail_port & 0xFFFF);
}

}  // namespace

STDMETHODIMP WfImap4Object::Connect(BSTR strServer, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    return wfdispatch::RunRequest(
        busy_, rVal,
        // Every Connect starts from a closed connection.
        [&] { ImapDisconnect(engine_); },
        [&] { return ConnectHandler(strServer, rVal); });
  });
}

HRESULT WfImap4Object::ConnectHandler(BSTR server, long* result) noexcept {
  try {
    if (server == nullptr) {
      *result = wfdispatch::kResultMissingArgument;
      return E_INVALIDARG;
    }
    std::string host;
    if (!BstrToAnsi(server, host)) {
      *result = wfdispatch::kResultOutOfMemory;
      return E_OUTOFMEMORY;
    }
    // Whether the connection is secured is the engine's (a secure channel
    // installed through SSL); the port is never changed for it.
    *result = static_cast<long>(ImapConnect(engine_, host.c_str(), PortFromMailPort(mail_port_.load())));
    return S_OK;
  } catch (...) {
    *result = wfdispatch::kResultFailure;
    return S_OK;
  }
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
    ImapDisconnect(engine_);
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
    *rVal = static_cast<long>(ImapIsConnected(engine_));
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::GetSocketHandle(long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = static_cast<long>(ImapGetSocketHandle(engine_));
    return S_OK;
  });
}

STDMETHODIMP WfImap4Object::GetLastErrorString(BSTR* strError) {
  return Boundary([&]() -> HRESULT {
    if (!strError) return E_POINTER;
    *strError = nullptr;
    // The engine's own text wins; the object's text (a failure on the
    // caller's side of a request) only shows while the engine has none.
    const char* engine_text = ImapGetLastErrorText(engine_);
    std::string own_text;
    if (engine_text == nullptr || engine_text[0] == '\0') {
      own_text = busy_.LastErrorText();
      engine_text = own_text.c_str();
    }
    *strError = AnsiToNewBstr(engine_text);
    return *strError ? S_OK : E_OUTOFMEMORY;
  });
}

}  // namespace wfimap4
