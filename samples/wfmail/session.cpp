/*
 * Wraps the component's COM object so that callers pass wide strings and get back an Outcome. Open
 * must succeed first, because the requests use object_ without checking it; UseSecureChannel, when
 * wanted, comes between Open and Connect. The requests go through Run, which keeps the HRESULT and
 * the result code together. The add-on has no typed interface here, so its properties are read by
 * name through IDispatch.
 */
#include "session.h"

#include "com/unique_handles.h"

namespace wfmail {
namespace {

// A BSTR for an [in] argument, freed when the call is done.
wfcom::unique_bstr Text(const std::wstring& text) {
  // The explicit length keeps embedded NULs, and an empty string becomes a zero-length BSTR rather
  // than a null one.
  return wfcom::unique_bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// A property of a late-bound object read by name: the add-on is created by
// ProgID, so wfmail needs no header of its own.
wfcom::unique_variant GetProperty(IDispatch* object, const wchar_t* name) {
  wfcom::unique_variant value;
  // Covers a session without the add-on: secure_ is then null, and the caller gets an empty
  // variant.
  if (!object) return value;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return value;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.put(), nullptr, nullptr);
  return value;
}

// The property as text (a number as its digits); empty when it cannot be read.
std::wstring PropertyText(IDispatch* object, const wchar_t* name) {
  const wfcom::unique_variant value = GetProperty(object, name);
  wfcom::unique_variant converted;
  // The source is only read (mingw-w64 declares it non-const).
  VARIANT* source = const_cast<VARIANT*>(&value.get());
  if (!value || FAILED(VariantChangeType(converted.put(), source, 0, VT_BSTR))) return std::wstring();
  const BSTR text = converted.get().bstrVal;
  return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// call receives the address of outcome.code, which starts at 0 and stays so if nothing is written
// to it; a code of 0 therefore means success only together with a successful HRESULT.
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

HRESULT Session::UseSecureChannel() {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(L"Wrenfold.SecureChannel", &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, secure_.put_void());
  }
  if (FAILED(hr)) return hr;
  // Not cleared afterwards: VariantClear would release the reference that secure_ still owns.
  VARIANT channel;
  VariantInit(&channel);
  channel.vt = VT_DISPATCH;
  channel.pdispVal = secure_.get();  // borrowed: the object keeps its own reference
  return object_->putref_SSL(channel);
}

Outcome Session::Connect(const std::wstring& host, long port) {
  // The port is a property of the object, so it is set before Connect, which takes just the server
  // name. If setting it fails, the Outcome carries that HRESULT with code 0, and ok() is false.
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

std::wstring Session::SecureText(const wchar_t* name) const { return PropertyText(secure_.get(), name); }

std::wstring Session::SSLErrorText(const wchar_t* name) const {
  const wfcom::unique_variant error = GetProperty(secure_.get(), L"SSLError");
  // error owns the object behind pdispVal, so it has to outlive the PropertyText call.
  return error.get().vt == VT_DISPATCH ? PropertyText(error.get().pdispVal, name) : std::wstring();
}

long Session::MessageCount() const {
  long count = 0;
  // -1 marks a failed read, so that 0 can mean an empty mailbox.
  return SUCCEEDED(object_->get_MessageCount(&count)) ? count : -1;
}

}  // namespace wfmail
