// The members that work on messages of the selected mailbox: envelope
// download with the fetch receiver, flags, deletion marks, copy, append
// and search.
#include <cstdio>
#include <string>

#include "automation/message_sets.h"
#include "automation/request_frame.h"
#include "automation/wfimap4_object.h"
#include "base/scope_exit.h"
#include "com/ansi_text.h"
#include "com/unique_handles.h"
#include "dispatch/request_record.h"
#include "dispatch/result_codes.h"
#include "imap/envelope_record.h"
#include "platform/file.h"

namespace wfauto {

using wfdispatch::RequestRecord;

namespace {

// One fetch asks for everything an entry needs. FetchReceiver tests for the ENVELOPE item, so
// dropping that item here would leave the collection empty.
constexpr char kEnvelopeItems[] = "(UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)";
// Status codes of the envelope download: (101, n, 0) per envelope, (101,
// 0, 0) at its end.
constexpr int32_t kEnvelopeNotification = 101;
// Append's bit for "strMessage names a file".
constexpr long kAppendFromFile = 256;
// The fetch receiver's answer for a record it leaves to the status events.
constexpr int kNotAnEnvelope = 100;

// The words hold the members' long arguments as unsigned values, and this cast restores the sign:
// -1 is stored as 0xFFFFFFFF and read back as -1.
long Arg(const RequestRecord& record, int index) { return static_cast<long>(record.arg[index]); }

// The whole content of the file at path, or false (result 11): it cannot
// be opened, its size read or its content read, or its size changes
// while it is read (never a short or padded message).
bool ReadWholeFile(const char* path, std::string& out) {
  platform::File file;
  if (platform::File::Open(path, platform::FileAccess::Read, platform::FileDisposition::OpenExisting,
                           platform::FileShare::All, platform::FileAttribute::Normal, file) != platform::kOk) {
    return false;
  }
  uint64_t size = 0;
  // The limit comes before the resize and also keeps the remaining count within the uint32_t that
  // Read takes.
  if (file.Size(size) != platform::kOk || size >= 0xFFFFFFFFu) return false;
  out.resize(static_cast<size_t>(size));
  size_t done = 0;
  // A read may deliver less than was asked for: 10 bytes can arrive as 6 and then 4, with done
  // moving from 0 to 6 to 10. A read of 0 bytes before that means the file has shrunk. An empty
  // file skips the loop.
  while (done < out.size()) {
    uint32_t got = 0;
    if (file.Read(&out[done], static_cast<uint32_t>(out.size() - done), got) != platform::kOk || got == 0) {
      return false;
    }
    done += got;
  }
  // One byte is asked for beyond the measured size. A file that has grown gives extra = 1 and is
  // refused; at the true end the read succeeds with 0.
  char more;
  uint32_t extra = 0;
  if (file.Read(&more, 1, extra) != platform::kOk || extra != 0) return false;
  return true;
}

}  // namespace

// --- the fetch receiver -------------------------------------------------

int WfImap4Object::FetchReceiver(uint32_t message_number, EnvelopeRecord* record, uint32_t items_present,
                                 intptr_t user) {
  // The engine calls this with the user value that FinalConstruct registered, which is the
  // object's own address. Both checks come before that value or the record is used.
  if (record == nullptr || user == 0) return 0;
  if ((items_present & kItemEnvelope) == 0) return kNotAnEnvelope;
  WfImap4Object& self = *reinterpret_cast<WfImap4Object*>(user);
  try {
    // The entry is appended and filled before the notification goes out, so the collection already
    // holds message n when (101, n, 0) is raised. If either step fails, no notification is sent
    // for that message.
    wfobjects::Envelope* envelope = self.envelopes_->Append();
    if (envelope == nullptr || FAILED(envelope->Fill(*record))) return 0;
    self.SendNotification({kEnvelopeNotification, static_cast<intptr_t>(message_number), 0});
  } catch (...) {
    // A failure inside a client's event handler ends nothing here.
  }
  return 0;
}

// --- handlers ---------------------------------------------------------

HRESULT WfImap4Object::DownloadEnvelopesRequest(RequestRecord& record) noexcept {
  // The end of the download is announced whatever its result.
  wfbase::ScopeExit announce([&] {
    // This runs from a destructor, where an escaping exception would end the process, so it is
    // swallowed. Since announce is declared before the request runs, the end notification follows
    // the envelopes' own.
    try {
      SendNotification({kEnvelopeNotification, 0, 0});
    } catch (...) {
    }
  });
  return HandleRequest(record, [&]() -> HRESULT {
    // The collection starts empty for each download, so envelopes of an earlier range do not mix
    // with the new ones.
    envelopes_->Clear();
    const std::string set = SequenceSet(Arg(record, 1), Arg(record, 2));
    // The engine call needs this out pointer, but it is not read: the envelopes come in through
    // FetchReceiver.
    EnvelopeRecord* last = nullptr;
    record.result = static_cast<int32_t>(
        ImapFetch(engine_.get(), set.c_str(), kEnvelopeItems, &last, record.arg[3]));
    return S_OK;
  });
}

HRESULT WfImap4Object::SetMessageFlagsRequest(RequestRecord& record) noexcept {
  return HandleRequest(record, [&]() -> HRESULT {
    // Word 0 is a single message here, not the start of a range, so its number is the whole set:
    // message 5 gives "5". Word 2 chooses the store item and word 3 is the member's bUID.
    const std::string flags = FlagListText(Arg(record, 1));
    const std::string set = std::to_string(Arg(record, 0));
    record.result = static_cast<int32_t>(
        ImapStore(engine_.get(), set.c_str(), StoreItem(Arg(record, 2)), flags.c_str(), record.arg[3]));
    return S_OK;
  });
}

// Its result code is word 4, the member's pVal.
HRESULT WfImap4Object::DeleteMessagesRequest(RequestRecord& record) noexcept {
  // HandleRequest is not used because the engine's code is itself the return value. CopyResults
  // moves such a value into the out parameter and returns S_OK, so the client sees a result code
  // and not a failed call.
  try {
    const std::string set = SequenceSet(Arg(record, 1), Arg(record, 2));
    // In IMAP, +FLAGS adds to a message's flags and leaves the others alone. The messages are
    // merely marked; they stay in the mailbox until an expunge.
    return static_cast<HRESULT>(ImapStore(engine_.get(), set.c_str(), "+FLAGS", "(\\Deleted)", record.arg[3]));
  } catch (...) {
    return wfdispatch::kResultFailure;
  }
}

HRESULT WfImap4Object::CopyMessagesRequest(RequestRecord& record) noexcept {
  return HandleRequest(record, [&]() -> HRESULT {
    const BSTR name_text = record.StringArg(0);
    if (name_text == nullptr) return E_INVALIDARG;
    std::string name;
    if (!wfcom::BstrToAnsi(name_text, name)) return E_OUTOFMEMORY;
    const std::string set = SequenceSet(Arg(record, 1), Arg(record, 2));
    record.result = static_cast<int32_t>(ImapCopy(engine_.get(), set.c_str(), name.c_str(), record.arg[3]));
    return S_OK;
  });
}

HRESULT WfImap4Object::AppendRequest(RequestRecord& record) noexcept {
  return HandleRequest(record, [&]() -> HRESULT {
    const BSTR name_text = record.StringArg(0);
    const long flag_bits = Arg(record, 1);
    const BSTR date_text = record.StringArg(2);
    const BSTR message_text = record.StringArg(3);
    // The mailbox and the message are required, while the date may be missing and is therefore
    // left out of this check.
    if (name_text == nullptr || message_text == nullptr) return E_INVALIDARG;
    std::string name;
    if (!wfcom::BstrToAnsi(name_text, name)) return E_OUTOFMEMORY;
    std::string message;
    // With this bit set, word 3 is a path and the message is the file's content; otherwise word 3
    // is the message text itself.
    if ((flag_bits & kAppendFromFile) != 0) {
      std::string path;
      if (!wfcom::BstrToAnsi(message_text, path)) return E_OUTOFMEMORY;
      if (!ReadWholeFile(path.c_str(), message)) {
        // An unreadable file is reported as a result code with S_OK, and nothing is sent to the
        // server.
        record.result = 11;
        return S_OK;
      }
    } else if (!wfcom::BstrToAnsi(message_text, message)) {
      return E_OUTOFMEMORY;
    }
    std::string flags;
    // With 0 or just the file bit (256) there are no flags and the engine gets a null list. With
    // 257 the whole value goes to FlagListText, the file bit included.
    const bool with_flags = flag_bits != 0 && flag_bits != kAppendFromFile;
    if (with_flags) flags = FlagListText(flag_bits);
    std::string date;
    // A null date skips the conversion and leaves the string empty, so a null and an empty date
    // both reach the engine as a null pointer.
    if (date_text != nullptr && !wfcom::BstrToAnsi(date_text, date)) return E_OUTOFMEMORY;
    record.result = static_cast<int32_t>(ImapAppend(engine_.get(), name.c_str(), with_flags ? flags.c_str() : nullptr,
                                                    date.empty() ? nullptr : date.c_str(), message.c_str()));
    return S_OK;
  });
}

// Word 0: the engine's result (9 for a failure raised here); word 5: a
// new BSTR of the SEARCH text (0 for none), which the member takes over.
HRESULT WfImap4Object::SearchRequest(RequestRecord& record) noexcept {
  // This handler fills two words of its own, so it has its own catch. A failure caught there goes
  // into word 0 with S_OK, and the member turns it into an error text.
  try {
    std::string charset;
    std::string criteria;
    // The strings sit in words 1 and 2 because word 0 carries the engine's result back. Neither is
    // checked for null here, since Search refuses null strings before it makes the request.
    if (!wfcom::BstrToAnsi(record.StringArg(1), charset) || !wfcom::BstrToAnsi(record.StringArg(2), criteria)) {
      return E_OUTOFMEMORY;
    }
    const char* found = nullptr;
    const uint32_t searched = ImapSearch(engine_.get(), charset.c_str(), criteria.c_str(), &found, record.arg[3]);
    record.arg[0] = searched;
    if (searched == 0 && found != nullptr) {
      // The engine's text is copied into a BSTR, the form in which the member can hand it to the
      // client without a further conversion.
      BSTR text = wfcom::AnsiToNewBstr(found);
      if (text == nullptr) return E_OUTOFMEMORY;
      record.result = static_cast<int32_t>(reinterpret_cast<intptr_t>(text));
    }
    return S_OK;
  } catch (...) {
    record.arg[0] = wfdispatch::kResultFailure;
    return S_OK;
  }
}

// --- members ----------------------------------------------------------

STDMETHODIMP WfImap4Object::DownloadEnvelopes(long nFirst, long nLast, long bUID, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    RequestRecord record{};
    // The range requests share one layout: first in word 1, last in word 2, bUID in word 3. Word 0
    // stays zero here; CopyMessages puts the mailbox name there.
    record.arg[1] = static_cast<uint32_t>(nFirst);
    record.arg[2] = static_cast<uint32_t>(nLast);
    record.arg[3] = static_cast<uint32_t>(bUID);
    return Request(wfdispatch::kRequestDownloadEnvelopes, record, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::SetMessageFlags(long nMsg, long nFlags, long nMethod, long bUID, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    RequestRecord record{};
    record.arg[0] = static_cast<uint32_t>(nMsg);
    record.arg[1] = static_cast<uint32_t>(nFlags);
    record.arg[2] = static_cast<uint32_t>(nMethod);
    record.arg[3] = static_cast<uint32_t>(bUID);
    return Request(wfdispatch::kRequestSetMessageFlags, record, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::DeleteMessages(long nFirst, long nLast, long bUID, long* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    // A bad range is refused before the busy flag.
    if (nFirst == 0 || nLast < nFirst) {
      *pVal = wfdispatch::kResultMissingArgument;
      // The refusal is a result code in pVal with S_OK, as for a refusal by the engine: 7 to 3 is
      // turned back, 7 to 7 is one message.
      return S_OK;
    }
    RequestRecord record{};
    record.arg[1] = static_cast<uint32_t>(nFirst);
    record.arg[2] = static_cast<uint32_t>(nLast);
    record.arg[3] = static_cast<uint32_t>(bUID);
    return Request(wfdispatch::kRequestDeleteMessages, record, pVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::CopyMessages(BSTR strMailbox, long nFirst, long nLast, long bUID, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    RequestRecord record{};
    record.SetStringArg(0, strMailbox);
    record.arg[1] = static_cast<uint32_t>(nFirst);
    record.arg[2] = static_cast<uint32_t>(nLast);
    record.arg[3] = static_cast<uint32_t>(bUID);
    return Request(wfdispatch::kRequestCopyMessages, record, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::Append(BSTR strMailbox, long nFlags, BSTR strDate, BSTR strMessage, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    RequestRecord record{};
    record.SetStringArg(0, strMailbox);
    // All four words are in use, in the order AppendRequest reads them. Null strings pass through
    // and are judged there.
    record.arg[1] = static_cast<uint32_t>(nFlags);
    record.SetStringArg(2, strDate);
    record.SetStringArg(3, strMessage);
    return Request(wfdispatch::kRequestAppend, record, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::Search(BSTR strCharSet, BSTR strCriteria, long bUID, BSTR* strResults) {
  return Boundary([&]() -> HRESULT {
    if (!strResults) return E_POINTER;
    *strResults = nullptr;
    if (strCharSet == nullptr || strCriteria == nullptr) return E_INVALIDARG;
    // Replies with a fixed text. The client owns the new BSTR, and S_OK is returned even for an
    // error text, which has to be read from the string.
    auto answer = [&](const char* text) {
      *strResults = wfcom::AnsiToNewBstr(text);
      return *strResults ? S_OK : E_OUTOFMEMORY;
    };
    RequestRecord record{};
    record.SetStringArg(1, strCharSet);
    record.SetStringArg(2, strCriteria);
    record.arg[3] = static_cast<uint32_t>(bUID);
    // RunRequest is called directly because the answer is a string: each outcome has to be turned
    // into a text here instead of a number in a long.
    const wfdispatch::RequestOutcome outcome = wfdispatch::RunRequest(
        busy_, *this, wfdispatch::kRequestSearch, RowOf(wfdispatch::kRequestSearch).preset_failure, record, [] {});
    switch (outcome) {
      case wfdispatch::RequestOutcome::kBusy:
        // A busy object answers with an empty string, which the client cannot tell apart from a
        // search that found nothing.
        return answer("");
      case wfdispatch::RequestOutcome::kNotPosted:
      case wfdispatch::RequestOutcome::kCallerFailure:
        // Word 5 then holds the failure code, not a text.
        return answer("-ERR: 9");
      case wfdispatch::RequestOutcome::kObjectGone:
      case wfdispatch::RequestOutcome::kDone:
        break;
    }
    // The text the handler made.
    wfcom::unique_bstr found(reinterpret_cast<BSTR>(static_cast<intptr_t>(record.result)));
    // The string is set even when the call fails. The return value of answer is dropped so that
    // the handler's own failure reaches the client.
    if (FAILED(record.hresult)) {
      answer("");
      return record.hresult;
    }
    // Engine code 9 becomes "-ERR: 9" with S_OK. The longest text has 17 characters, 6 for the
    // prefix and 11 for the lowest int, so 32 is enough.
    if (record.arg[0] != 0) {
      char text[32];
      std::snprintf(text, sizeof(text), "-ERR: %i", static_cast<int>(record.arg[0]));
      return answer(text);
    }
    // Ownership moves to the client; without the release, the string would be freed when found
    // goes out of scope.
    if (found) {
      *strResults = found.release();
      return S_OK;
    }
    // Word 0 is 0 and there is no text: the search succeeded without a result, so the client gets
    // an empty string and not a null one.
    return answer("");
  });
}

STDMETHODIMP WfImap4Object::get_Envelopes(VARIANT* pVal) {
  return GetCollection(static_cast<IWFIMAP4Envelopes*>(envelopes_.get()), pVal);
}

}  // namespace wfauto
