#include "session.h"

#include "com/unique_handles.h"

namespace wfmail {
namespace {

// A BSTR for an [in] argument, freed when the call is done.
wfcom::unique_bstr Text(const std::wstring& text) {
  return wfcom::unique_bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

template <class Call>
Outcome Run(Call&& call) {
  Outcome outcome;
  outcome.hr = call(&outcome.code);
  return outcome;
}

}  // namespace

HRESULT Session::Open() {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(L"Wrenfold.IMAP4", &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWFIMAP4, object_.put_void());
  }
  if (SUCCEEDED(hr)) hr = events_.Connect(object_.get(), &sink_);
  return hr;
}

Outcome Session::Connect(const std::wstring& host, long port) {
  const HRESULT hr = object_->put_MailPort(port);
  if (FAILED(hr)) return Outcome{hr, 0};
  const wfcom::unique_bstr server = Text(host);
  return Run([&](long* code) { return object_->Connect(server.get(), code); });
}

Outcome Session::Login(const std::wstring& user, const std::wstring& password) {
  const wfcom::unique_bstr user_text = Text(user);
  const wfcom::unique_bstr password_text = Text(password);
  return Run([&](long* code) { return object_->Login(user_text.get(), password_text.get(), code); });
}

Outcome Session::SelectMailbox(const std::wstring& mailbox) {
  const wfcom::unique_bstr name = Text(mailbox);
  return Run([&](long* code) { return object_->SelectMailbox(name.get(), code); });
}

Outcome Session::Noop() {
  return Run([&](long* code) { return object_->Noop(code); });
}

Outcome Session::Logout() {
  return Run([&](long* code) { return object_->Logout(code); });
}

Outcome Session::Disconnect() {
  return Run([&](long* code) { return object_->Disconnect(code); });
}

std::wstring Session::LastError() const {
  wfcom::unique_bstr text;
  if (FAILED(object_->GetLastErrorString(text.put())) || !text) return std::wstring();
  return std::wstring(text.get(), SysStringLen(text.get()));
}

long Session::MessageCount() const {
  long count = 0;
  return SUCCEEDED(object_->get_MessageCount(&count)) ? count : -1;
}

}  // namespace wfmail
