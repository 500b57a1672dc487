/*
 * Presents one TLS channel to COM clients as properties: settings go in, and connection facts, the
 * channel table and an error object come out. The property calls run inside Boundary and mostly
 * forward to channel_, which does its own locking, so this layer takes no lock. FinalConstruct has
 * to succeed first, because it fills table_ and creates ssl_error_. A changed setting counts from
 * the next Connect on.
 */
#include "secure/secure_channel_object.h"

#include <string>

#include "com/member_shapes.h"
#include "secure/certificate_check.h"
#include "secure/channel_table.h"
#include "secure/ssl_error_object.h"

namespace wfsecure {
namespace {

HRESULT GetWide(BSTR* out, const std::wstring& text) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // An empty text still yields an allocated zero-length BSTR, so null here means only that memory
  // ran out.
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT SecureChannelObject::FinalConstruct() {
  table_ = MakeChannelTable(&channel_);
  return wfcom::CreateInstance<SslErrorObject>(nullptr, __uuidof(IWFSSLError),
                                               reinterpret_cast<void**>(ssl_error_.put()));
}

STDMETHODIMP SecureChannelObject::get_ChannelActive(long* pVal) {
  return Boundary([&] { return wfcom::GetValue(pVal, [] { return kChannelActive; }); });
}

STDMETHODIMP SecureChannelObject::get_ChannelTable(long* pVal) {
  return Boundary([&] {
    return wfcom::GetValue(pVal, [&] { return static_cast<long>(reinterpret_cast<intptr_t>(&table_)); });
  });
}

STDMETHODIMP SecureChannelObject::get_ChannelParameter(long* pVal) {
  return Boundary([&] { return wfcom::GetValue(pVal, [] { return kChannelParameter; }); });
}

STDMETHODIMP SecureChannelObject::get_Protocol(BSTR* pVal) {
  return Boundary([&] { return GetWide(pVal, channel_.Facts().protocol); });
}

STDMETHODIMP SecureChannelObject::get_Cipher(BSTR* pVal) {
  return Boundary([&] { return GetWide(pVal, channel_.Facts().cipher); });
}

STDMETHODIMP SecureChannelObject::get_SSLError(VARIANT* pVal) {
  return Boundary([&] {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    V_VT(pVal) = VT_DISPATCH;
    // Copying the com_ptr adds the reference that detach hands to the caller; ssl_error_ keeps its
    // own.
    V_DISPATCH(pVal) = wfcom::com_ptr<IWFSSLError>(ssl_error_).detach();
    return S_OK;
  });
}

STDMETHODIMP SecureChannelObject::get_ServerName(BSTR* pVal) {
  return Boundary([&] { return GetWide(pVal, channel_.ServerName()); });
}

STDMETHODIMP SecureChannelObject::put_ServerName(BSTR newVal) {
  return Boundary([&] {
    channel_.SetServerName(newVal != nullptr ? std::wstring(newVal, SysStringLen(newVal)) : std::wstring());
    return S_OK;
  });
}

STDMETHODIMP SecureChannelObject::get_Thumbprint(BSTR* pVal) {
  return Boundary([&] {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    // High nibble first: byte 0xA3 gives 'A' (10) and then '3'. No pinned thumbprint gives an
    // empty string.
    for (unsigned char b : channel_.PinnedThumbprint()) {
      text += kDigits[b >> 4];
      text += kDigits[b & 15];
    }
    return GetWide(pVal, text);
  });
}

STDMETHODIMP SecureChannelObject::put_Thumbprint(BSTR newVal) {
  return Boundary([&] {
    std::vector<unsigned char> sha1;
    // Parsing into a local first leaves the old pin in place when the text is refused.
    if (!ParseThumbprint(newVal, sha1)) return E_INVALIDARG;
    channel_.SetPinnedThumbprint(sha1);
    return S_OK;
  });
}

STDMETHODIMP SecureChannelObject::get_CertificateSubject(BSTR* pVal) {
  // The subject survives a refused certificate: Connect stores it before the check, and closing
  // keeps the facts.
  return Boundary([&] { return GetWide(pVal, channel_.Facts().subject); });
}

STDMETHODIMP SecureChannelObject::get_CertificateIssuer(BSTR* pVal) {
  return Boundary([&] { return GetWide(pVal, channel_.Facts().issuer); });
}

STDMETHODIMP SecureChannelObject::get_CertificateExpiry(DATE* pVal) {
  return Boundary([&] {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    const FILETIME expiry = channel_.Facts().expiry;
    SYSTEMTIME time;
    // Until a certificate has been seen the expiry is all zero, and the caller gets S_OK with a
    // date of 0.
    if ((expiry.dwLowDateTime != 0 || expiry.dwHighDateTime != 0) && FileTimeToSystemTime(&expiry, &time)) {
      SystemTimeToVariantTime(&time, pVal);
    }
    return S_OK;
  });
}

STDMETHODIMP SecureChannelObject::get_LastErrorCode(long* pVal) {
  return Boundary([&] { return wfcom::GetValue(pVal, [&] { return static_cast<long>(channel_.LastError()); }); });
}

}  // namespace wfsecure
