// The members that open, check and close the connection.
#include <string>

#include "automation/wfimap4_object.h"
#include "com/ansi_text.h"
#include "com/member_shapes.h"
#include "dispatch/request_runner.h"
#include "dispatch/result_codes.h"

namespace wfauto {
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
        [&] { ImapDisconnect(engine_.get()); },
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
    if (!wfcom::BstrToAnsi(server, host)) {
      *result = wfdispatch::kResultOutOfMemory;
      return E_OUTOFMEMORY;
    }
    // Whether the connection is secured is the engine's (a secure channel
    // installed through SSL); the port is never changed for it.
    *result = static_cast<long>(
        ImapConnect(engine_.get(), host.c_str(), PortFromMailPort(mail_port_.load())));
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
