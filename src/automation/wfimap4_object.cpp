// The main object's construction, its connection point container and its
// class information.
#include "automation/wfimap4_object.h"

#include <olectl.h>

#include "automation/module_version.h"
#include "com/type_library.h"
#include "dispatch/write_log.h"

namespace wfauto {

WfImap4Object::WfImap4Object()
    : wfdispatch::LogTarget(VersionText()),
      events_(*static_cast<IConnectionPointContainer*>(this), DIID__IWFIMAP4Events) {}

HRESULT WfImap4Object::FinalConstruct() {
  ImapClientConfig config{};
  config.log = &wfdispatch::WriteLog;
  config.log_user = reinterpret_cast<intptr_t>(static_cast<wfdispatch::LogTarget*>(this));
  ImapHandle engine = ImapCreateClient(&config);
  if (engine == nullptr || engine == InvalidImapHandle()) return E_FAIL;
  engine_.reset(engine);
  set_log_engine(engine);
  ImapSetStatusCallback(
      engine, &wfdispatch::StatusReceiver,
      reinterpret_cast<intptr_t>(static_cast<wfdispatch::NotificationTarget*>(this)));
  ImapSetTimeout(engine, timeout_seconds_.load());
  // Every request runs on the client's thread, exactly as when a worker
  // could not be started.
  worker_started_ = false;
  worker_enabled_.store(0);
  return S_OK;
}

void WfImap4Object::SendNotification(const wfdispatch::NotificationRecord&) {
  // Notifications reach the client's thread through a worker's
  // notification window; requests run on the client's thread, so there is
  // none, and the receiver has updated the counts all the same.
}

// --- IConnectionPointContainer ----------------------------------------

STDMETHODIMP WfImap4Object::EnumConnectionPoints(IEnumConnectionPoints** points) {
  try {
    return wfcom::MakeConnectionPointEnumerator({&events_}, points);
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

// --- IProvideClassInfo2 -----------------------------------------------

STDMETHODIMP WfImap4Object::GetClassInfo(ITypeInfo** info) {
  return wfcom::GetTypeInfoOf(CLSID_WrenfoldIMAP4, info);
}

STDMETHODIMP WfImap4Object::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = DIID__IWFIMAP4Events;
  return S_OK;
}

}  // namespace wfauto
