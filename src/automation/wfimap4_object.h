// The main object (coclass WrenfoldIMAP4): one connection to one IMAP4
// server, driven through the dual interface IWFIMAP4, with the event
// interface _IWFIMAP4Events behind its one connection point. Identity,
// aggregation, IDispatch and error information come from DispatchObject.
//
// Requests run on the client's thread: PerformanceMode reads 1 and
// notifications are counted but not delivered. The members without their
// machinery answer E_NOTIMPL (wfimap4_pending.cpp).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <atomic>
#include <string>

#include "automation/engine_client.h"
#include "automation/wfimap4.h"
#include "com/connection_point.h"
#include "com/dispatch_object.h"
#include "com/unique_handles.h"
#include "dispatch/busy_gate.h"
#include "dispatch/log_target.h"
#include "dispatch/status_receiver.h"
#include "imap/imap_client.h"
#include "platform/sync.h"

namespace wfauto {

class WfImap4Object final
    : public wfcom::DispatchObject<WfImap4Object, IWFIMAP4, IConnectionPointContainer,
                                   IProvideClassInfo2>,
      public wfdispatch::LogTarget,
      private wfdispatch::NotificationTarget {
 public:
  WfImap4Object();

  // Makes the engine client; E_FAIL when the engine cannot make one.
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

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

 private:
  // Request handlers (they store the result code, catch their own faults).
  HRESULT ConnectHandler(BSTR server, long* result) noexcept;

  // Carries notifications to the client's thread (NotificationTarget).
  void SendNotification(const wfdispatch::NotificationRecord& record) override;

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

  // Function callbacks set by the client (0: none).
  std::atomic<intptr_t> status_callback_{0};
  std::atomic<intptr_t> status_callback_user_{0};
  std::atomic<intptr_t> alert_callback_{0};
  std::atomic<intptr_t> alert_callback_user_{0};
};

}  // namespace wfauto
