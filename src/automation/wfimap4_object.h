// The main object (coclass WrenfoldIMAP4): one connection to one IMAP4
// server, driven through the dual interface IWFIMAP4, with the event
// interface _IWFIMAP4Events behind its one connection point. Identity,
// aggregation, IDispatch and error information come from DispatchObject.
//
// Requests run on the object's worker thread while the client's thread
// waits and dispatches its messages (the request pattern, dispatch/
// request_runner.h), or on the client's thread with PerformanceMode set.
// Notifications reach the client's thread through the hidden window and
// are raised there as events or function callbacks. The members whose
// handlers are not written yet answer E_NOTIMPL (wfimap4_pending.cpp).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <atomic>
#include <string>

#include "platform/file.h"

#include "automation/engine_client.h"
#include "automation/secure_channel.h"
#include "automation/wfimap4.h"
#include "com/com_ptr.h"
#include "com/connection_point.h"
#include "com/dispatch_object.h"
#include "com/unique_handles.h"
#include "dispatch/busy_gate.h"
#include "dispatch/log_target.h"
#include "dispatch/notification_window.h"
#include "dispatch/request_runner.h"
#include "dispatch/request_worker.h"
#include "dispatch/status_receiver.h"
#include "imap/imap_client.h"
#include "objects/body_structure_part.h"
#include "objects/envelope.h"
#include "objects/mailbox.h"
#include "objects/message.h"
#include "objects/owner_link.h"
#include "platform/sync.h"

namespace wfauto {

class WfImap4Object final
    : public wfcom::DispatchObject<WfImap4Object, IWFIMAP4, IConnectionPointContainer,
                                   IProvideClassInfo2>,
      public wfdispatch::LogTarget,
      private wfdispatch::NotificationTarget,
      private wfdispatch::NotificationSink,
      private wfdispatch::RequestExecutor,
      private wfdispatch::RequestChannel,
      private wfobjects::OwnerGate {
 public:
  WfImap4Object();
  ~WfImap4Object();

  // Makes the engine client, the hidden window and the worker; E_FAIL when
  // the engine client or the worker's exit event cannot be made.
  HRESULT FinalConstruct();

  // IWFIMAP4, in v-table order
  STDMETHODIMP Connect(BSTR strServer, long* rVal) override;
  STDMETHODIMP get_MailPort(long* pVal) override;
  STDMETHODIMP put_MailPort(long newVal) override;
  STDMETHODIMP Login(BSTR strUser, BSTR strPassword, long* rVal) override;
  STDMETHODIMP get_Recent(long* pVal) override;
  STDMETHODIMP get_MessageCount(long* pVal) override;
  STDMETHODIMP Logout(long* rVal) override;
  STDMETHODIMP Disconnect(long* rVal) override;
  STDMETHODIMP IsConnected(long* rVal) override;
  STDMETHODIMP SelectMailbox(BSTR strMailbox, long* rVal) override;
  STDMETHODIMP DownloadEnvelopes(long nFirst, long nLast, long bUID, long* rVal) override;
  STDMETHODIMP get_Envelopes(VARIANT* pVal) override;
  STDMETHODIMP get_Mailboxes(VARIANT* pVal) override;
  STDMETHODIMP DownloadMailboxes(long nFlag, long* rVal) override;
  STDMETHODIMP DownloadMessage(long nMsg, long bUID, long* rVal) override;
  STDMETHODIMP CreateMailbox(BSTR strMailbox, long* rVal) override;
  STDMETHODIMP RenameMailbox(BSTR strMailbox, BSTR strNewMailbox, long* rVal) override;
  STDMETHODIMP DeleteMailbox(BSTR strMailbox, long* rVal) override;
  STDMETHODIMP Noop(long* rVal) override;
  STDMETHODIMP Expunge(long* rVal) override;
  STDMETHODIMP SetMessageFlags(long nMsg, long nFlags, long nMethod, long bUID, long* rVal) override;
  STDMETHODIMP get_Message(VARIANT* pVal) override;
  STDMETHODIMP GetLastErrorString(BSTR* strError) override;
  STDMETHODIMP get_Version(BSTR* pVal) override;
  STDMETHODIMP get_TimeOut(long* pVal) override;
  STDMETHODIMP put_TimeOut(long newVal) override;
  STDMETHODIMP Subscribe(BSTR strMailbox, long* rVal) override;
  STDMETHODIMP Unsubscribe(BSTR strMailbox, long* rVal) override;
  STDMETHODIMP Append(BSTR strMailbox, long nFlags, BSTR strDate, BSTR strMessage,
                      long* rVal) override;
  STDMETHODIMP CopyMessages(BSTR strMailbox, long nFirst, long nLast, long bUID,
                            long* rVal) override;
  STDMETHODIMP ExpungeAndClose(long* rVal) override;
  STDMETHODIMP get_PerformanceMode(long* pVal) override;
  STDMETHODIMP put_PerformanceMode(long newVal) override;
  STDMETHODIMP get_TempDirectory(BSTR* pVal) override;
  STDMETHODIMP put_TempDirectory(BSTR newVal) override;
  STDMETHODIMP get_LogFile(BSTR* pVal) override;
  STDMETHODIMP put_LogFile(BSTR newVal) override;
  STDMETHODIMP get_EventLogging(long* pVal) override;
  STDMETHODIMP put_EventLogging(long newVal) override;
  STDMETHODIMP DeleteMessages(long nFirst, long nLast, long bUID, long* pVal) override;
  STDMETHODIMP get_Tag(BSTR* pVal) override;
  STDMETHODIMP put_Tag(BSTR newVal) override;
  STDMETHODIMP SetOnAlertCallback(long nPointer, long nUserDefined) override;
  STDMETHODIMP SetStatusCallback(long nPointer, long nUserDefined) override;
  STDMETHODIMP LoadMessage(BSTR szFileName, long nFlag, long* rVal) override;
  STDMETHODIMP Search(BSTR strCharSet, BSTR strCriteria, long bUID, BSTR* strResults) override;
  STDMETHODIMP DownloadBodyStructure(long nID, long bUID, long* rVal) override;
  STDMETHODIMP get_OptionFlags(long* pVal) override;
  STDMETHODIMP put_OptionFlags(long newVal) override;
  STDMETHODIMP ExamineMailbox(BSTR strMailbox, long* rVal) override;
  STDMETHODIMP get_RootBodyStructurePart(VARIANT* pVal) override;
  STDMETHODIMP GetSocketHandle(long* rVal) override;
  STDMETHODIMP DownloadMessageHeaders(long nID, long bUID, long* rVal) override;
  STDMETHODIMP DownloadMessagePart(long nID, long bUID, BSTR strPartID, BSTR* rVal) override;
  STDMETHODIMP get_SSL(VARIANT* pVal) override;
  STDMETHODIMP put_SSL(VARIANT newVal) override;
  STDMETHODIMP ProxyAuth(BSTR strUserName, BSTR strUserPath, long* rVal) override;
  STDMETHODIMP putref_SSL(VARIANT newVal) override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

 private:
  // What a request returns to its caller, besides word 4 as the HRESULT.
  enum class ResultCopy { kWord5, kWord4AsResult, kSearchWords, kWord6 };
  using Handler = HRESULT (WfImap4Object::*)(wfdispatch::RequestRecord& record);
  // One row per request code, in code order; a null handler is a request
  // whose member is not offered yet (or the ping, which the worker answers).
  struct RequestRow {
    UINT code;
    Handler handler;
    bool preset_failure;  // word 5 starts at 9
    ResultCopy copy;
  };
  static const RequestRow kRequestTable[wfdispatch::kRequestCodeCount];
 public:
  // For the table's own check: true when row i has code 1125 + i.
  static constexpr bool RequestTableInCodeOrder();

 private:
  static const RequestRow& RowOf(UINT code) {
    return kRequestTable[code - wfdispatch::kFirstRequestCode];
  }

  // The request pattern for code; record carries the member's arguments.
  // after(record) runs on the client's thread once the handler has run,
  // before the results are copied.
  template <class Before, class After>
  HRESULT Request(UINT code, wfdispatch::RequestRecord& record, long* out, Before&& before,
                  After&& after) {
    const RequestRow& row = RowOf(code);
    switch (wfdispatch::RunRequest(busy_, *this, code, row.preset_failure, record, before)) {
      case wfdispatch::RequestOutcome::kBusy:
        *out = wfdispatch::kResultBusy;
        return S_OK;
      case wfdispatch::RequestOutcome::kNotPosted:
      case wfdispatch::RequestOutcome::kCallerFailure:
        *out = wfdispatch::kResultFailure;
        return S_OK;
      case wfdispatch::RequestOutcome::kObjectGone:
        break;
      case wfdispatch::RequestOutcome::kDone:
        after(record);
        break;
    }
    return CopyResults(row, record, out);
  }
  template <class Before>
  HRESULT Request(UINT code, wfdispatch::RequestRecord& record, long* out, Before&& before) {
    return Request(code, record, out, static_cast<Before&&>(before),
                   [](wfdispatch::RequestRecord&) {});
  }
  template <class Before>
  HRESULT Request(UINT code, long* out, Before&& before) {
    wfdispatch::RequestRecord record{};
    return Request(code, record, out, static_cast<Before&&>(before));
  }
  static HRESULT CopyResults(const RequestRow& row, const wfdispatch::RequestRecord& record,
                             long* out);

  // Request handlers: they run on the worker (or, with the worker off, on
  // the client's thread), store the result code in the record and catch
  // their own failures (result 9).
  HRESULT ConnectRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT LoginRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT ProxyAuthRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT LogoutRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT NoopRequest(wfdispatch::RequestRecord& record) noexcept;
  // The mailbox and message operations (wfimap4_mailboxes.cpp,
  // wfimap4_message_ops.cpp). NameRequest runs an engine operation on the
  // mailbox name in word 0; PlainRequest one without arguments.
  template <uint32_t (*Operation)(ImapHandle, const char*)>
  HRESULT NameRequest(wfdispatch::RequestRecord& record) noexcept;
  template <uint32_t (*Operation)(ImapHandle)>
  HRESULT PlainRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT RenameRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT DownloadMailboxesRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT DownloadEnvelopesRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT SetMessageFlagsRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT DeleteMessagesRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT CopyMessagesRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT AppendRequest(wfdispatch::RequestRecord& record) noexcept;
  HRESULT SearchRequest(wfdispatch::RequestRecord& record) noexcept;
  // The body structure of one message into a new tree of parts
  // (wfimap4_body_structure.cpp); its result code goes to word 6.
  HRESULT DownloadBodyStructureRequest(wfdispatch::RequestRecord& record) noexcept;
  // The message download (wfimap4_download.cpp): words 0 the number, 1
  // bUID, 2 headers only.
  HRESULT DownloadRequest(wfdispatch::RequestRecord& record) noexcept;
  // DownloadMessage (headers_only 0) and DownloadMessageHeaders (1).
  HRESULT DownloadMember(long number, long bUID, uint32_t headers_only, long* rVal);
  // The download handler: empties the message, reads the text from file
  // (LoadMessage) or fetches it, extracts it and fills the message;
  // result gets the result code.
  HRESULT RunDownload(long number, uint32_t uid, platform::File* file, bool headers_only,
                      long& result) noexcept;
  // The message source file of a download; path gets its path ("" when
  // none could be named).
  platform::File NewTempFile(std::string& path);
  // A request member whose only argument is a mailbox name, and one
  // without arguments.
  HRESULT NameMember(UINT code, BSTR name, long* rVal);
  HRESULT PlainMember(UINT code, long* rVal);
  // The engine's fetch callback; user is the main object. Adds an
  // envelope for every record with an ENVELOPE; 100 for the others, so
  // that the engine reports them as status events.
  static int FetchReceiver(uint32_t message_number, EnvelopeRecord* record, uint32_t items_present,
                           intptr_t user);
  // A guarded getter of one of the two collections.
  HRESULT GetCollection(IDispatch* collection, VARIANT* pVal);

  // RequestExecutor (on the worker)
  void ExecuteRequest(UINT code, wfdispatch::RequestRecord& record) noexcept override;
  void WorkerEnding() noexcept override;
  // RequestChannel (on the client's thread)
  bool WorkerEnabled() const override { return worker_enabled_.load() != 0; }
  void RunHere(UINT code, wfdispatch::RequestRecord& record) override;
  bool PostToWorker(UINT code, wfdispatch::RequestRecord* record) override;
  void ReportPostFailure() override;
  void WatchRequest(wfdispatch::RequestWatch* watch) override { waiting_request_ = watch; }

  // Carries notifications to the client's thread (NotificationTarget).
  void SendNotification(const wfdispatch::NotificationRecord& record) override;
  // Raises them there (NotificationSink).
  void RaiseNotification(const wfdispatch::NotificationRecord& record) noexcept override;
  void FireStatus(long event, long value1, long value2);
  void FireAlert(const char* text);
  // Whether anything can observe a notification: a connected sink or a
  // function callback.
  bool HasListeners() const;

  // A text of the object's own to the log, with event-log reporting.
  void LogError(const char* text);
  // The same, formatted.
  void LogErrorFormat(const char* format, ...);

  // OwnerGate: the data objects' view of the busy flag.
  bool ClaimOwnerBusy() override { return busy_.ClaimBusy(); }
  void ReleaseOwnerBusy() override { busy_.ReleaseBusy(); }

  // Shuts the connection down under a blocked engine call, from any
  // thread, so that the call returns.
  void ShutDownConnection();

  // SSL put and putref. The engine runs on the plain socket again from
  // the moment it is called; the add-on is kept only once its table is in
  // the engine.
  HRESULT SetSecureChannel(const VARIANT& value);
  // Connect's report of a secure-channel error to the add-on's SSL error
  // object, on the client's thread (the add-on lives in its apartment):
  // a failure there makes the result 9.
  void ReportSecureErrorOf(wfdispatch::RequestRecord& record);
  // The add-on's pinned certificate, when it has one, to the log.
  void LogPinnedCertificate();

  // Declared before events_, so destroyed after it: the sinks are let go
  // before the connection is closed.
  unique_engine_client engine_;
  wfcom::ConnectionPoint events_;
  wfdispatch::BusyGate busy_;

  // Whether requests go to the worker thread (PerformanceMode reads the
  // negation) and whether a worker was started that they could go to.
  std::atomic<long> worker_enabled_{0};
  bool worker_started_ = false;

  std::atomic<long> mail_port_{0};
  std::atomic<long> timeout_seconds_{30};
  std::atomic<long> option_flags_{0};

  // Ends in "\" when not empty. Guarded by settings_lock_: the worker
  // reads it while a request runs, and a put may come meanwhile.
  mutable platform::Lock settings_lock_;
  std::string temp_directory_;

  wfcom::unique_bstr tag_;

  // The secure-channel add-on whose table the engine holds (client's
  // thread only). Released after the engine client, which may call the
  // table's release entry as it goes.
  wfcom::com_ptr<IWFSecureChannel> secure_channel_;

  // Made with the object, refilled in place by the downloads.
  wfcom::com_ptr<wfobjects::Envelopes> envelopes_;
  wfcom::com_ptr<wfobjects::Mailboxes> mailboxes_;
  // The last body structure downloaded: an empty part until the first
  // one, replaced by each that succeeds, null after one whose tree could
  // not be made. Read and replaced only under the busy flag.
  wfcom::com_ptr<wfobjects::BodyStructurePart> root_part_;
  // The data objects' link to this object, detached when it goes.
  wfobjects::OwnerLinkPtr owner_link_;
  // Always the same object; emptied and refilled by each download or load.
  wfcom::com_ptr<wfobjects::Message> message_;

  wfdispatch::NotificationWindow window_;
  wfdispatch::RequestWorker worker_;
  // Set when destruction begins: no notification is sent or raised any
  // more.
  std::atomic<bool> closing_{false};
  // The request whose caller is waiting, if any (client's thread only).
  wfdispatch::RequestWatch* waiting_request_ = nullptr;

  // Function callbacks set by the client (0: none), __stdcall:
  //   void status(long nEvent, long nValue1, long nValue2, long nUserDefined)
  //   void alert(BSTR strMessage, long nUserDefined)
  std::atomic<intptr_t> status_callback_{0};
  std::atomic<intptr_t> status_callback_user_{0};
  std::atomic<intptr_t> alert_callback_{0};
  std::atomic<intptr_t> alert_callback_user_{0};
};

}  // namespace wfauto
