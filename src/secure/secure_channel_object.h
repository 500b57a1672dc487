// The add-on object: a TLS channel (tls_channel.h) behind the
// secure-channel interface the component calls by position, with the
// settings and facts a user needs (IWFSecureChannelEx).
//
// The table it hands out points at its own channel and stays valid, and
// unchanged, while the object lives; the connection itself goes with
// entry 12 or 14, or with the object.
#pragma once

#include "com/com_ptr.h"
#include "com/dispatch_object.h"
#include "imap/imap_client.h"
#include "secure/tls_channel.h"
#include "secure/wfsecure.h"

namespace wfcom {
// Clients ask for the interface the component knows as well as ours.
template <>
struct InterfaceIdentity<IWFSecureChannelEx> {
  static bool Matches(REFIID iid) {
    return IsEqualIID(iid, __uuidof(IWFSecureChannelEx)) || IsEqualIID(iid, __uuidof(IWFSecureChannel));
  }
};
}  // namespace wfcom

namespace wfsecure {

class SecureChannelObject final : public wfcom::DispatchObject<SecureChannelObject, IWFSecureChannelEx> {
 public:
  // The first channel value: non-zero, the table carries the connection.
  static constexpr long kChannelActive = 1;
  // The second one: nothing is passed through it.
  static constexpr long kChannelParameter = 0;

  HRESULT FinalConstruct();

  // IWFSecureChannel
  STDMETHODIMP get_ChannelActive(long* pVal) override;
  STDMETHODIMP get_Protocol(BSTR* pVal) override;
  STDMETHODIMP get_ChannelTable(long* pVal) override;
  STDMETHODIMP get_ChannelParameter(long* pVal) override;
  STDMETHODIMP get_Cipher(BSTR* pVal) override;
  STDMETHODIMP get_SSLError(VARIANT* pVal) override;
  // IWFSecureChannelEx
  STDMETHODIMP get_ServerName(BSTR* pVal) override;
  STDMETHODIMP put_ServerName(BSTR newVal) override;
  STDMETHODIMP get_Thumbprint(BSTR* pVal) override;
  STDMETHODIMP put_Thumbprint(BSTR newVal) override;
  STDMETHODIMP get_CertificateSubject(BSTR* pVal) override;
  STDMETHODIMP get_CertificateIssuer(BSTR* pVal) override;
  STDMETHODIMP get_CertificateExpiry(DATE* pVal) override;
  STDMETHODIMP get_LastErrorCode(long* pVal) override;

 private:
  TlsChannel channel_;
  SecureChannelTable table_{};
  wfcom::com_ptr<IWFSSLError> ssl_error_;
};

}  // namespace wfsecure
