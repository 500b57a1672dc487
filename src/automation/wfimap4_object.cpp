// The main object's life, identity and automation plumbing: creation,
// aggregation, IDispatch through the type library, the connection point
// container, error information and class information.
#include "automation/wfimap4_object.h"

#include <olectl.h>

#include "automation/type_library.h"
#include "dispatch/write_log.h"

namespace wfimap4 {

HRESULT WfImap4Object::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  WfImap4Object* object = nullptr;
  wfcom::com_ptr<IUnknown> inner = wfcom::MakeAggregatableObject(&object, outer);
  if (!inner) return E_OUTOFMEMORY;
  // A failed construction releases the object with the last reference.
  HRESULT hr = object->FinalConstruct();
  if (FAILED(hr)) return hr;
  return inner->QueryInterface(iid, out);
}

WfImap4Object::WfImap4Object(IUnknown* outer)
    : wfdispatch::LogTarget(VersionText()),
      inner_(*this),
      controlling_(outer ? outer : &inner_),
      events_(*static_cast<IConnectionPointContainer*>(this), DIID__IWFIMAP4Events) {}

HRESULT WfImap4Object::FinalConstruct() {
  ImapClientConfig config{};
  config.log = &wfdispatch::WriteLog;
  config.log_user = reinterpret_cast<intptr_t>(static_cast<wfdispatch::LogTarget*>(this));
  ImapHandle engine = ImapCreateClient(&config);
  if (engine == nullptr || engine == InvalidImapHandle()) return E_FAIL;
  engine_ = engine;
  set_log_engine(engine);
  ImapSetStatusCallback(
      engine, &wfdispatch::StatusReceiver,
      reinterpret_cast<intptr_t>(static_cast<wfdispatch::NotificationTarget*>(this)));
  ImapSetTimeout(engine, timeout_seconds_.load());
  // No worker thread in this build: every request runs on the client's
  // thread, exactly as when a worker could not be started.
  worker_started_ = false;
  worker_enabled_.store(0);
  return S_OK;
}

WfImap4Object::~WfImap4Object() {
  events_.DisconnectAll();
  if (engine_) {
    ImapDisconnect(engine_);
    ImapDestroyClient(engine_);
  }
}

void WfImap4Object::SendNotification(const wfdispatch::NotificationRecord&) {
  // Notifications reach the client's thread through the notification
  // window of the worker, which this build does not have; the counts were
  // updated by the receiver all the same.
}

// --- identity ---------------------------------------------------------

STDMETHODIMP WfImap4Object::InnerUnknown::QueryInterface(REFIID iid, void** out) {
  return owner_.InnerQueryInterface(iid, out);
}

STDMETHODIMP_(ULONG) WfImap4Object::InnerUnknown::AddRef() { return ++owner_.refs_; }

STDMETHODIMP_(ULONG) WfImap4Object::InnerUnknown::Release() {
  ULONG left = --owner_.refs_;
  if (left == 0) delete &owner_;
  return left;
}

HRESULT WfImap4Object::InnerQueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown* found = nullptr;
  if (IsEqualIID(iid, IID_IUnknown)) {
    found = &inner_;
  } else if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IWFIMAP4)) {
    found = static_cast<IWFIMAP4*>(this);
  } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
    found = static_cast<IConnectionPointContainer*>(this);
  } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
    found = static_cast<ISupportErrorInfo*>(this);
  } else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2)) {
    found = static_cast<IProvideClassInfo2*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // Through the interface itself, so that an aggregate's outer object
  // counts the reference.
  found->AddRef();
  *out = found;
  return S_OK;
}

STDMETHODIMP WfImap4Object::QueryInterface(REFIID iid, void** out) {
  return controlling_->QueryInterface(iid, out);
}
STDMETHODIMP_(ULONG) WfImap4Object::AddRef() { return controlling_->AddRef(); }
STDMETHODIMP_(ULONG) WfImap4Object::Release() { return controlling_->Release(); }

// --- IDispatch --------------------------------------------------------

STDMETHODIMP WfImap4Object::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP WfImap4Object::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return GetTypeInfoOf(IID_IWFIMAP4, info);
}

STDMETHODIMP WfImap4Object::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* dispids) {
  if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  wfcom::com_ptr<ITypeInfo> info;
  HRESULT hr = GetTypeInfoOf(IID_IWFIMAP4, info.put());
  if (FAILED(hr)) return hr;
  return info->GetIDsOfNames(names, count, dispids);
}

STDMETHODIMP WfImap4Object::Invoke(DISPID dispid, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
  if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  wfcom::com_ptr<ITypeInfo> info;
  HRESULT hr = GetTypeInfoOf(IID_IWFIMAP4, info.put());
  if (FAILED(hr)) return hr;
  return info->Invoke(static_cast<IWFIMAP4*>(this), dispid, flags, params, result, exception,
                      arg_error);
}

// --- IConnectionPointContainer ----------------------------------------

STDMETHODIMP WfImap4Object::EnumConnectionPoints(IEnumConnectionPoints** points) {
  try {
    return MakeConnectionPointEnumerator({&events_}, points);
  } catch (...) {
    if (points) *points = nullptr;
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP WfImap4Object::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (!IsEqualIID(iid, events_.event_iid())) return CONNECT_E_NOCONNECTION;
  events_.AddRef();
  *point = &events_;
  return S_OK;
}

// --- ISupportErrorInfo, IProvideClassInfo2 ----------------------------

STDMETHODIMP WfImap4Object::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, IID_IWFIMAP4) ? S_OK : S_FALSE;
}

STDMETHODIMP WfImap4Object::GetClassInfo(ITypeInfo** info) {
  return GetTypeInfoOf(CLSID_WrenfoldIMAP4, info);
}

STDMETHODIMP WfImap4Object::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = DIID__IWFIMAP4Events;
  return S_OK;
}

}  // namespace wfimap4
