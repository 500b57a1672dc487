// The mailbox members: select, examine, create, delete, rename,
// subscribe, unsubscribe, expunge, close, and the listing into the
// Mailboxes collection.
#include <string>

#include "automation/request_frame.h"
#include "automation/wfimap4_object.h"
#include "com/ansi_text.h"
#include "com/member_shapes.h"
#include "dispatch/request_record.h"
#include "dispatch/result_codes.h"
#include "imap/mailbox_record.h"

namespace wfauto {

using wfdispatch::RequestRecord;

// --- handlers ---------------------------------------------------------

template <uint32_t (*Operation)(ImapHandle, const char*)>
HRESULT WfImap4Object::NameRequest(RequestRecord& record) noexcept {
  // The engine function is a template argument, so one body serves all six operations on a single
  // name. ExecuteRequest and RunHere reach the right instantiation as the handler in the row of
  // the request code.
  return HandleRequest(record, [&]() -> HRESULT {
    // A missing name sets no result: rVal keeps the record's start value.
    const BSTR name_text = record.StringArg(0);
    if (name_text == nullptr) return E_INVALIDARG;
    std::string name;
    if (!wfcom::BstrToAnsi(name_text, name)) return E_OUTOFMEMORY;
    // A refusal by the engine is not a COM failure: its code travels in record.result while the
    // handler returns S_OK.
    record.result = static_cast<int32_t>(Operation(engine_.get(), name.c_str()));
    return S_OK;
  });
}

// The template bodies are defined in this source file, so an instantiation that another source
// file names has to be listed here; without its line the program would not link.
template HRESULT WfImap4Object::NameRequest<&ImapSelect>(RequestRecord&) noexcept;
template HRESULT WfImap4Object::NameRequest<&ImapExamine>(RequestRecord&) noexcept;
template HRESULT WfImap4Object::NameRequest<&ImapCreateMailbox>(RequestRecord&) noexcept;
template HRESULT WfImap4Object::NameRequest<&ImapDeleteMailbox>(RequestRecord&) noexcept;
template HRESULT WfImap4Object::NameRequest<&ImapSubscribe>(RequestRecord&) noexcept;
template HRESULT WfImap4Object::NameRequest<&ImapUnsubscribe>(RequestRecord&) noexcept;

// The engine's operations raise nothing: their results are the codes.
template <uint32_t (*Operation)(ImapHandle)>
HRESULT WfImap4Object::PlainRequest(RequestRecord& record) noexcept {
  // There is no HandleRequest and no catch here, and the method is noexcept: a step that can throw
  // would end the process, so adding one calls for a wrapper as in NameRequest.
  record.result = static_cast<int32_t>(Operation(engine_.get()));
  return S_OK;
}

template HRESULT WfImap4Object::PlainRequest<&ImapExpunge>(RequestRecord&) noexcept;
template HRESULT WfImap4Object::PlainRequest<&ImapClose>(RequestRecord&) noexcept;

HRESULT WfImap4Object::RenameRequest(RequestRecord& record) noexcept {
  return HandleRequest(record, [&]() -> HRESULT {
    const BSTR current_text = record.StringArg(0);
    const BSTR new_text = record.StringArg(1);
    // Both names are checked before either is converted, so a rename with one name missing does
    // not reach the engine.
    if (current_text == nullptr || new_text == nullptr) return E_INVALIDARG;
    std::string current;
    std::string renamed;
    if (!wfcom::BstrToAnsi(current_text, current) || !wfcom::BstrToAnsi(new_text, renamed)) {
      return E_OUTOFMEMORY;
    }
    // The engine takes the new name first.
    record.result = static_cast<int32_t>(ImapRenameMailbox(engine_.get(), renamed.c_str(), current.c_str()));
    return S_OK;
  });
}

HRESULT WfImap4Object::DownloadMailboxesRequest(RequestRecord& record) noexcept {
  return HandleRequest(record, [&]() -> HRESULT {
    // Emptied before the server is asked, so a failed listing does not leave the previous
    // mailboxes looking current.
    mailboxes_->Clear();
    // The empty reference and every name, both quoted.
    static constexpr char kReference[] = "\"\"";
    static constexpr char kPattern[] = "\"*\"";
    const MailboxFields* const* names = nullptr;
    // Word 0 is the member's nFlag: nonzero lists the subscribed mailboxes, 0 lists them all. Both
    // calls fill the same array, so the steps after them are shared.
    const uint32_t listed = record.arg[0] != 0
                                ? ImapListSubscribed(engine_.get(), kReference, kPattern, &names)
                                : ImapListMailboxes(engine_.get(), kReference, kPattern, &names);
    if (listed != 0) {
      record.result = static_cast<int32_t>(listed);
      return S_OK;
    }
    // Set ahead of the loop, so that a listing without a single name also reports success.
    record.result = wfdispatch::kResultSuccess;
    // The array ends at a null entry and carries no count: with three mailboxes the loop stops on
    // the fourth entry. A null array counts as an empty listing.
    for (; names != nullptr && *names != nullptr; ++names) {
      wfobjects::Mailbox* mailbox = mailboxes_->Append();
      // The mailboxes added so far stay.
      if (mailbox == nullptr) return E_OUTOFMEMORY;
      mailbox->Fill(**names);
    }
    return S_OK;
  });
}

// --- members ----------------------------------------------------------

HRESULT WfImap4Object::NameMember(UINT code, BSTR name, long* rVal) {
  // A null name is not refused here; NameRequest answers it with E_INVALIDARG.
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    wfdispatch::RequestRecord record{};
    record.SetStringArg(0, name);
    // The record is a local and PostToWorker hands on its address, so this call has to last until
    // the handler is done with it.
    return Request(code, record, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::SelectMailbox(BSTR strMailbox, long* rVal) {
  return NameMember(wfdispatch::kRequestSelectMailbox, strMailbox, rVal);
}
STDMETHODIMP WfImap4Object::ExamineMailbox(BSTR strMailbox, long* rVal) {
  return NameMember(wfdispatch::kRequestExamineMailbox, strMailbox, rVal);
}
STDMETHODIMP WfImap4Object::CreateMailbox(BSTR strMailbox, long* rVal) {
  return NameMember(wfdispatch::kRequestCreateMailbox, strMailbox, rVal);
}
STDMETHODIMP WfImap4Object::DeleteMailbox(BSTR strMailbox, long* rVal) {
  return NameMember(wfdispatch::kRequestDeleteMailbox, strMailbox, rVal);
}
STDMETHODIMP WfImap4Object::Subscribe(BSTR strMailbox, long* rVal) {
  return NameMember(wfdispatch::kRequestSubscribe, strMailbox, rVal);
}
STDMETHODIMP WfImap4Object::Unsubscribe(BSTR strMailbox, long* rVal) {
  return NameMember(wfdispatch::kRequestUnsubscribe, strMailbox, rVal);
}

STDMETHODIMP WfImap4Object::RenameMailbox(BSTR strMailbox, BSTR strNewMailbox, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    wfdispatch::RequestRecord record{};
    // Word 0 is the current name and word 1 the new one, as RenameRequest reads them; the order is
    // swapped in the handler's engine call.
    record.SetStringArg(0, strMailbox);
    record.SetStringArg(1, strNewMailbox);
    return Request(wfdispatch::kRequestRenameMailbox, record, rVal, [] {});
  });
}

HRESULT WfImap4Object::PlainMember(UINT code, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    return Request(code, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::Expunge(long* rVal) { return PlainMember(wfdispatch::kRequestExpunge, rVal); }
STDMETHODIMP WfImap4Object::ExpungeAndClose(long* rVal) {
  return PlainMember(wfdispatch::kRequestExpungeAndClose, rVal);
}

STDMETHODIMP WfImap4Object::DownloadMailboxes(long nFlag, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    wfdispatch::RequestRecord record{};
    // Any nonzero flag survives the cast, so a client's -1 for true arrives as 0xFFFFFFFF and
    // still picks the subscribed list.
    record.arg[0] = static_cast<uint32_t>(nFlag);
    return Request(wfdispatch::kRequestDownloadMailboxes, record, rVal, [] {});
  });
}

HRESULT WfImap4Object::GetCollection(IDispatch* collection, VARIANT* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // VariantInit rather than VariantClear: an out parameter may hold garbage on entry, and
    // clearing it could release a pointer that was never set.
    VariantInit(pVal);
    return wfcom::RunGuarded(busy_, [&] {
      // This reference belongs to the caller, who gives it back by clearing the VARIANT. The
      // caller gets the live collection, not a copy, so a later download changes what it sees.
      collection->AddRef();
      V_VT(pVal) = VT_DISPATCH;
      V_DISPATCH(pVal) = collection;
      return S_OK;
    });
  });
}

STDMETHODIMP WfImap4Object::get_Mailboxes(VARIANT* pVal) {
  return GetCollection(static_cast<IWFIMAP4Mailboxes*>(mailboxes_.get()), pVal);
}

}  // namespace wfauto
