/*
 * Creates the recipients collection during construction, so get_Recipients can hand it out without
 * a null check. Callers share that one collection, each result holding its own reference.
 */
#include "objects/envelope.h"

#include "objects/new_object.h"

namespace wfobjects {

HRESULT Envelope::FinalConstruct() {
  recipients_ = NewObject<Recipients, IWFIMAP4Recipients>();
  return recipients_ ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Envelope::get_Recipients(VARIANT* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    IDispatch* recipients = static_cast<IWFIMAP4Recipients*>(recipients_.get());
    recipients->AddRef();
    V_VT(pVal) = VT_DISPATCH;
    V_DISPATCH(pVal) = recipients;
    return S_OK;
  });
}

}  // namespace wfobjects
