/*
 * Receives a connection point's event calls through IDispatch::Invoke and turns each accepted one
 * into a SinkEvent that tests can compare and print. Connect keeps the point and the cookie that
 * Disconnect needs to undo the Advise. Invoke checks the call's shape, records it, then runs the
 * hook. PumpUntil keeps the calling thread's messages moving while a test waits for a condition.
 */
#include "event_sink.h"

#include <gtest/gtest.h>

namespace comtest {

std::ostream& operator<<(std::ostream& out, const SinkEvent& e) {
  if (e.kind == kAlert) return out << "OnAlert(" << Narrow(e.text) << ")";
  return out << "Status(" << e.event << ", " << e.value1 << ", " << e.value2 << ")";
}

SinkEvent Status(long event, long value1, long value2) { return {kStatus, event, value1, value2, L""}; }
SinkEvent Alert(const wchar_t* text) { return {kAlert, 0, 0, 0, text}; }

EventSink::~EventSink() { Disconnect(); }

bool EventSink::Connect(IUnknown* object) {
  // point_ and cookie_ hold one connection, so an earlier one is ended before they are reused.
  Disconnect();
  Ptr<IConnectionPointContainer> container;
  if (FAILED(object->QueryInterface(IID_IConnectionPointContainer, container.put_void()))) return false;
  if (FAILED(container->FindConnectionPoint(DIID__IWFIMAP4Events, point_.put()))) return false;
  return SUCCEEDED(point_->Advise(static_cast<IDispatch*>(this), &cookie_));
}

void EventSink::Disconnect() {
  // The cookie stays zero until an Advise succeeds; a point that was found but not advised is just
  // released.
  if (point_ && cookie_ != 0) point_->Unadvise(cookie_);
  cookie_ = 0;
  point_.reset();
}

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
  *out = nullptr;
  // A dispinterface is called through Invoke alone, so its IID gets the same IDispatch pointer.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
      IsEqualIID(iid, DIID__IWFIMAP4Events)) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP EventSink::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

STDMETHODIMP EventSink::Invoke(DISPID dispid, REFIID, LCID locale, WORD flags, DISPPARAMS* params,
                               VARIANT*, EXCEPINFO*, UINT*) {
  EXPECT_EQ(DISPATCH_METHOD, flags);
  EXPECT_EQ(LOCALE_USER_DEFAULT, locale);
  SinkEvent event{};
  if (dispid == 1) {
    if (params->cArgs != 3) return DISP_E_BADPARAMCOUNT;
    // Automation order: the last argument first.
    for (UINT i = 0; i < 3; ++i) EXPECT_EQ(VT_I4, V_VT(&params->rgvarg[i]));
    // Status(2, 4, 0) arrives as rgvarg[0] = 0, rgvarg[1] = 4, rgvarg[2] = 2, hence the reversed
    // indexes.
    event = Status(V_I4(&params->rgvarg[2]), V_I4(&params->rgvarg[1]), V_I4(&params->rgvarg[0]));
  } else if (dispid == 2) {
    if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    EXPECT_EQ(VT_BSTR, V_VT(&params->rgvarg[0]));
    BSTR text = V_BSTR(&params->rgvarg[0]);
    // The BSTR's own length keeps embedded nuls, and a null BSTR reads as an empty text.
    event = {kAlert, 0, 0, 0, text ? std::wstring(text, SysStringLen(text)) : L""};
  } else {
    ADD_FAILURE() << "unexpected DISPID " << dispid;
    return DISP_E_MEMBERNOTFOUND;
  }
  // Both vectors grow together, so one index names one call. The hook runs last and gets the local
  // event, so it can read its own record, and a nested call that grows events_ does not disturb
  // its argument.
  events_.push_back(event);
  threads_.push_back(GetCurrentThreadId());
  if (hook) hook(event);
  return S_OK;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    // The unsigned difference survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (GetTickCount() - start > timeout_ms) return false;
    // The 10 ms limit lets done() be asked again even when no message arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

}  // namespace comtest
