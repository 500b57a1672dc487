/*
 * Keeps the last error given to SetError as a number, a text and a negative flag, and hands each
 * back through its getter.
 */
#include "secure/ssl_error_object.h"

#include "com/member_shapes.h"

namespace wfsecure {

STDMETHODIMP SslErrorObject::get_Number(long* pVal) {
  return Boundary([&] { return wfcom::GetValue(pVal, [&] { return number_; }); });
}

STDMETHODIMP SslErrorObject::get_Description(BSTR* pVal) {
  return Boundary([&] { return wfcom::GetString(pVal, text_.get()); });
}

STDMETHODIMP SslErrorObject::get_Negative(short* pVal) {
  return Boundary([&] { return wfcom::GetValue(pVal, [&] { return negative_; }); });
}

STDMETHODIMP SslErrorObject::SetError(short bNegative, long nNumber, BSTR strText) {
  return Boundary([&] {
    // The text is the one step that can fail, so it goes first: a failure leaves number and flag
    // unchanged.
    HRESULT hr = wfcom::PutString(strText, text_);
    if (FAILED(hr)) return hr;
    negative_ = bNegative != 0 ? 1 : 0;
    number_ = nNumber;
    return S_OK;
  });
}

}  // namespace wfsecure
