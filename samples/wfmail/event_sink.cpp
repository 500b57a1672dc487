/*
 * Receives the component's events and forwards them to an EventHandler. EventConnection::Connect
 * finds the object's connection point and hands it the sink. Calls then arrive at
 * EventSink::Invoke, which checks the id and the argument count, converts the arguments and calls
 * OnStatus or OnAlert before it returns. Connect undoes an earlier connection first, so an
 * EventConnection holds at most one.
 */
#include "event_sink.h"

#include <oleauto.h>

#include "automation/wfimap4.h"
#include "com/unique_handles.h"

namespace wfmail {
namespace {

constexpr DISPID kStatusId = 1;
constexpr DISPID kOnAlertId = 2;

// Argument `index` of an event call, counted from the first as declared.
// DISPPARAMS holds the arguments last to first, and a caller may pass them
// by reference or as another integer type: VariantChangeType reads all of
// those.
HRESULT ArgumentAs(const DISPPARAMS& params, UINT index, VARTYPE type, wfcom::unique_variant& out) {
  // With 3 arguments, index 0 reads rgvarg[2] and index 2 reads rgvarg[0]. index must be below
  // cArgs, which is why Invoke checks the count first.
  VARIANT& argument = params.rgvarg[params.cArgs - 1 - index];
  return VariantChangeType(out.put(), &argument, 0, type);
}

}  // namespace

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) &&
      !IsEqualIID(iid, DIID__IWFIMAP4Events)) {
    return E_NOINTERFACE;
  }
  *out = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP EventSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO*, UINT* bad_argument) {
  // VariantInit rather than VariantClear, since an output VARIANT may arrive uninitialised.
  if (result) VariantInit(result);
  if (!params) return E_POINTER;
  const UINT wanted = id == kStatusId ? 3 : id == kOnAlertId ? 1 : 0;
  if (wanted == 0) return DISP_E_MEMBERNOTFOUND;
  if (params->cArgs != wanted) return DISP_E_BADPARAMCOUNT;

  if (id == kStatusId) {
    wfcom::unique_variant values[3];
    // All three are converted before the handler is called, so it does not see half an event.
    for (UINT i = 0; i < 3; ++i) {
      if (FAILED(ArgumentAs(*params, i, VT_I4, values[i]))) {
        // Given as a position in rgvarg, so the first declared argument is reported as 2.
        if (bad_argument) *bad_argument = params->cArgs - 1 - i;
        return DISP_E_TYPEMISMATCH;
      }
    }
    handler_.OnStatus(V_I4(&values[0].get()), V_I4(&values[1].get()), V_I4(&values[2].get()));
    return S_OK;
  }
  wfcom::unique_variant text;
  if (FAILED(ArgumentAs(*params, 0, VT_BSTR, text))) {
    if (bad_argument) *bad_argument = 0;
    return DISP_E_TYPEMISMATCH;
  }
  // A null BSTR stands for an empty string.
  const BSTR chars = V_BSTR(&text.get());
  handler_.OnAlert(chars ? std::wstring(chars, SysStringLen(chars)) : std::wstring());
  return S_OK;
}

HRESULT EventConnection::Connect(IUnknown* object, IDispatch* sink) {
  Disconnect();
  wfcom::com_ptr<IConnectionPointContainer> container;
  HRESULT hr = object->QueryInterface(IID_IConnectionPointContainer, container.put_void());
  if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(DIID__IWFIMAP4Events, point_.put());
  if (SUCCEEDED(hr)) hr = point_->Advise(sink, &cookie_);
  // Left null after a failure so that Disconnect does not call Unadvise with a cookie that Advise
  // did not give.
  if (FAILED(hr)) point_.reset();
  return hr;
}

void EventConnection::Disconnect() {
  if (point_) point_->Unadvise(cookie_);
  point_.reset();
  cookie_ = 0;
}

}  // namespace wfmail
