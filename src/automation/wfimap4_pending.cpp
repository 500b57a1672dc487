// The members that answer E_NOTIMPL: the secure channel. Each one clears
// its results first, so a client can tell "not available" from a failure.
#include "automation/wfimap4_object.h"

namespace wfauto {
namespace {

void ClearResult(long* out) {
  if (out) *out = 0;
}
void ClearResult(BSTR* out) {
  if (out) *out = nullptr;
}
void ClearResult(VARIANT* out) {
  if (out) VariantInit(out);
}

template <class... Results>
HRESULT NotAvailable(Results*... results) {
  (ClearResult(results), ...);
  return E_NOTIMPL;
}

}  // namespace

#define WF_NOT_AVAILABLE(...) Boundary([&] { return NotAvailable(__VA_ARGS__); })

STDMETHODIMP WfImap4Object::get_SSL(VARIANT* pVal) { return WF_NOT_AVAILABLE(pVal); }
STDMETHODIMP WfImap4Object::put_SSL(VARIANT) { return WF_NOT_AVAILABLE(); }

#undef WF_NOT_AVAILABLE

}  // namespace wfauto
