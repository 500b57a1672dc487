// The SSL error object: what the component reports about a connection's
// secure-channel failure (SetError), kept for a script to read.
#pragma once

#include "com/dispatch_object.h"
#include "com/unique_handles.h"
#include "secure/wfsecure.h"

namespace wfsecure {

class SslErrorObject final : public wfcom::DispatchObject<SslErrorObject, IWFSSLError> {
 public:
  STDMETHODIMP get_Number(long* pVal) override;
  STDMETHODIMP get_Description(BSTR* pVal) override;
  STDMETHODIMP get_Negative(short* pVal) override;
  STDMETHODIMP SetError(short bNegative, long nNumber, BSTR strText) override;

 private:
  long number_ = 0;
  short negative_ = 0;
  wfcom::unique_bstr text_;
};

}  // namespace wfsecure
