// The main object's construction, its connection point container and its
// class information.
#include <winsock2.h>

#include "automation/wfimap4_object.h"

#include <olectl.h>

#include "automation/module_version.h"
#include "com/type_library.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "dispatch/write_log.h"

namespace wfauto {

WfImap4Object::WfImap4Object()
    : wfdispatch::LogTarget(VersionText()),
      events_(*static_cast<IConnectionPointContainer*>(this), DIID__IWFIMAP4Events) {}

HRESULT WfImap4Object::FinalConstruct() {
  worker_enabled_.store(1);
  envelopes_ = wfobjects::NewObject<wfobjects::Envelopes, IWFIMAP4Envelopes>();
  mailboxes_ = wfobjects::NewObject<wfobjects::Mailboxes, IWFIMAP4Mailboxes>();
  root_part_ = wfobjects::NewObject<wfobjects::BodyStructurePart, IBodyStructurePart>();
  message_ = wfobjects::NewObject<wfobjects::Message, IWFIMAP4Message>();
  if (!envelopes_ || !mailboxes_ || !root_part_ || !message_) return E_FAIL;
  owner_link_ = std::make_shared<wfobjects::OwnerLink>(static_cast<wfdispatch::LogTarget*>(this),
                                                       static_cast<wfobjects::OwnerGate*>(this));
  message_->set_owner(owner_link_);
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
  ImapSetFetchCallback(engine, &WfImap4Object::FetchReceiver, reinterpret_cast<intptr_t>(this));

  // Without a window the notifications have no way to the client's
  // thread; requests still work and the counts still follow the server.
  window_.Create(*this);

  switch (worker_.Start(*this)) {
    case wfdispatch::RequestWorker::StartResult::kRunning:
      worker_started_ = true;
      break;
    case wfdispatch::RequestWorker::StartResult::kNotStarted:
      // Every request runs on the client's thread from now on.
      worker_started_ = false;
      worker_enabled_.store(0);
      break;
    case wfdispatch::RequestWorker::StartResult::kNoExitEvent:
      LogError("Error Creating Event");
      worker_enabled_.store(0);
      return E_FAIL;
  }
  return S_OK;
}

WfImap4Object::~WfImap4Object() {
  // Data objects a client keeps log nowhere and claim nothing from here on.
  if (owner_link_) owner_link_->Detach();
  // Nothing is raised on this object from here on; a sender that is
  // already blocked in a send to the window is let go by the waits below,
  // which run sent messages.
  closing_.store(true);
  wfdispatch::RequestWatch* waiting = waiting_request_;
  // A request the server never answers would hold the worker in its
  // receive: the shut-down connection makes that receive return at once,
  // and the worker ends by itself.
  ShutDownConnection();
  const bool ended = worker_.Stop();
  if (!ended || !worker_started_) {
    // The worker did not close the connection on its way out.
    ImapDisconnect(engine_.get());
  }
  if (waiting != nullptr) {
    // Destroyed by a message dispatched during a request's wait (the
    // client let go of its last reference there): the waiting member must
    // not touch this object again, and a terminated worker never set the
    // record's event.
    waiting->object_destroyed = true;
    if (!ended) {
      waiting->record->hresult = S_OK;
      waiting->record->result = wfdispatch::kResultFailure;
    }
    SetEvent(waiting->record->completion_event());
  }
  window_.Destroy();
  engine_.reset();
}

// --- requests ---------------------------------------------------------

void WfImap4Object::ExecuteRequest(UINT code, wfdispatch::RequestRecord& record) noexcept {
  if (!wfdispatch::IsRequestCode(code)) return;
  const RequestRow& row = RowOf(code);
  if (row.handler == nullptr) {
    record.hresult = E_NOTIMPL;
    return;
  }
  try {
    record.hresult = (this->*row.handler)(record);
  } catch (...) {
    record.hresult = S_OK;
    record.result = wfdispatch::kResultFailure;
  }
}

void WfImap4Object::RunHere(UINT code, wfdispatch::RequestRecord& record) {
  const RequestRow& row = RowOf(code);
  if (row.handler == nullptr) {
    record.hresult = E_NOTIMPL;
    return;
  }
  record.hresult = (this->*row.handler)(record);
}

void WfImap4Object::WorkerEnding() noexcept {
  // The object is being destroyed: its connection is closed on the thread
  // that makes its engine calls.
  ImapDisconnect(engine_.get());
}

bool WfImap4Object::PostToWorker(UINT code, wfdispatch::RequestRecord* record) {
  return worker_.Post(code, record);
}

void WfImap4Object::ReportPostFailure() { LogError("Could not post message to thread."); }

HRESULT WfImap4Object::CopyResults(const RequestRow& row, const wfdispatch::RequestRecord& record,
                                   long* out) {
  switch (row.copy) {
    case ResultCopy::kWord5:
      *out = record.result;
      return record.hresult;
    case ResultCopy::kWord4AsResult:
      *out = record.hresult;
      return S_OK;
    case ResultCopy::kWord6:
      *out = record.result2;
      return record.hresult;
    case ResultCopy::kSearchWords:
      // The search member reads words 0 and 5 itself.
      *out = static_cast<long>(record.arg[0]);
      return record.hresult;
  }
  return record.hresult;
}

void WfImap4Object::LogErrorFormat(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  LogError(line);
}

void WfImap4Object::LogError(const char* text) {
  wfdispatch::WriteLog(text, 1, reinterpret_cast<intptr_t>(static_cast<wfdispatch::LogTarget*>(this)));
}

void WfImap4Object::ShutDownConnection() {
  const intptr_t socket_handle = ImapGetSocketHandle(engine_.get());
  if (socket_handle != 0 && socket_handle != static_cast<intptr_t>(INVALID_SOCKET)) {
    // Not a close: the handle stays the engine's, so it cannot be reused
    // under the engine's feet; every blocked receive and send returns.
    shutdown(static_cast<SOCKET>(socket_handle), SD_BOTH);
  }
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
