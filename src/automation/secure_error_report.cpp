/*
 * Translates a secure-channel error code into a number and text and hands both to the error object
 * obtained from the channel. The lookup is a linear search of a constant table, with a fallback
 * that keeps the code itself. The report first obtains the object and its interface, and only then
 * builds the message, so a channel without an error object costs nothing more.
 */
#include "automation/secure_error_report.h"

#include <oleauto.h>

#include "com/ansi_text.h"
#include "com/com_ptr.h"
#include "com/unique_handles.h"

namespace wfauto {
namespace {

struct CertificateErrorRow {
  // Unsigned, because these values exceed the int32_t range and a braced initializer rejects a
  // narrowing conversion.
  uint32_t code;
  SecureErrorText text;
};

// The platform's certificate-trust results, in the order of their numbers.
constexpr CertificateErrorRow kCertificateErrors[] = {
    {0x80096004, {656, "The signature of the certificate cannot be verified."}},
    {0x800B0109, {657, "A certification chain processed correctly but terminated in a root "
                       "certificate not trusted by the trust provider."}},
    {0x800B010D, {658, "The root certificate is a testing certificate and policy settings "
                       "disallow test certificates."}},
    {0x800B010A, {659, "A chain of certificates was not correctly created."}},
    {0x800B0110, {660, "The certificate is not valid for the requested usage."}},
    {0x800B0101, {661, "A required certificate is not within its validity period."}},
    {0x800B0102, {662, "The validity periods of the certification chain do not nest correctly."}},
    {0x800B0106, {663, "A certificate is being used for a non permitted purpose."}},
    {0x80096019, {664, "The certificate's basic constraints are invalid or missing."}},
    {0x800B0103, {665, "A certificate that can only be used as an end-entity is being used as a "
                       "CA or visa versa."}},
    {0x800B010F, {666, "The certificate's CN name does not match the passed value."}},
    {0x80092010, {667, "The certificate or signature has been revoked."}},
    {0x80092013, {668, "Since the revocation server was offline, the called function was not "
                       "able to complete the revocation check."}},
    {0x800B010C, {669, "A certificate in the chain has been explicitly revoked by its issuer."}},
    {0x800B010E, {670, "The revocation process could not continue. The certificates could not "
                       "be checked."}},
};

}  // namespace

SecureErrorText SecureErrorTextFor(uint32_t code) {
  for (const CertificateErrorRow& row : kCertificateErrors) {
    if (row.code == code) return row.text;
  }
  // The bits are kept and reread as signed: 0x80004005 is reported as -2147467259.
  return {static_cast<long>(static_cast<int32_t>(code)), "Error."};
}

HRESULT ReportSecureError(IWFSecureChannel& channel, uint32_t code) {
  wfcom::unique_variant error_object;
  HRESULT hr = channel.get_SSLError(error_object.put());
  if (FAILED(hr)) return hr;
  const VARIANT& value = error_object.get();
  // An empty VARIANT or a null object means there is nobody to report to, which counts as success.
  if (V_VT(&value) != VT_DISPATCH || V_DISPATCH(&value) == nullptr) return S_OK;

  // The error object is asked for its interface rather than called
  // blindly by position: whatever the add-on put into the VARIANT, only
  // an object that says it has SetError gets the call.
  wfcom::com_ptr<IWFSSLError> error;
  hr = V_DISPATCH(&value)->QueryInterface(IID_IWFSSLError, error.put_void());
  if (FAILED(hr)) return hr;
  // Guards the call below against an object that reports success but hands back no pointer.
  if (!error) return E_NOINTERFACE;

  const SecureErrorText text = SecureErrorTextFor(code);
  // The BSTR stays owned here and is freed after SetError returns.
  wfcom::unique_bstr message(wfcom::AnsiToNewBstr(text.text));
  if (!message) return E_OUTOFMEMORY;
  // The sign comes from the original code, not from the translated number: 0x800B0109 passes 1
  // together with 657.
  const short negative = static_cast<int32_t>(code) < 0 ? 1 : 0;
  return error->SetError(negative, text.number, message.get());
}

}  // namespace wfauto
