// Whole messages: DownloadMessage and DownloadMessageHeaders (request
// 1125), LoadMessage from a file on the client's thread, and the Message
// property. One handler serves all three: it empties the message object,
// gets the text (fetched, then kept in a source file; or read from the
// file), extracts it and fills the message object from the extraction.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "automation/wfimap4_object.h"
#include "base/scope_exit.h"
#include "com/ansi_text.h"
#include "com/member_shapes.h"
#include "dispatch/request_record.h"
#include "dispatch/result_codes.h"
#include "imap/envelope_record.h"
#include "mime/extract_message.h"
#include "mime/extracted_message.h"
#include "mime/file_naming.h"
#include "mime/temp_file.h"
#include "platform/file.h"
#include "platform/temp_files.h"

namespace wfauto {

using wfdispatch::RequestRecord;

namespace {

// Status code of a download: (102, 1, 0) once the text is fetched, (102,
// 0, 0) when the message object is filled.
constexpr int32_t kDownloadNotification = 102;
// OptionFlags bit: build the HTML parts directory.
constexpr long kOptionHtmlParts = 1;

// An empty or unmeasurable file shares its number with an exception caught in RunDownload, so a
// caller can't tell the two apart.
constexpr long kResultEmptyFile = wfdispatch::kResultFailure;
constexpr long kResultOutOfMemory = 7;
constexpr long kResultNoMessageData = 10;
constexpr long kResultFileUnreadable = 11;
constexpr long kResultMissingArgument = 5;

}  // namespace

platform::File WfImap4Object::NewTempFile(std::string& path) {
  std::string directory;
  {
    // The directory is copied so that the lock is not held while the file is created.
    platform::LockGuard guard(settings_lock_);
    directory = temp_directory_;
  }
  char made[wfmime::kPathBufferSize] = {};
  platform::File file = wfmime::CreateTempFileIn(directory.c_str(), made);
  // The path is handed back even when the file did not open; callers must test the file itself,
  // not the path.
  path = made;
  if (!file.IsOpen() && !path.empty()) {
    LogErrorFormat("Could not create temp file. path:<%s>,File:<%s>", directory.c_str(), path.c_str());
  }
  return file;
}

// With a file, the text is read from it and number, uid and headers_only are ignored; with null,
// the message is fetched from the server. Expected failures come back in result with S_OK, and the
// HRESULT fails only when the extraction object can't be created.
HRESULT WfImap4Object::RunDownload(long number, uint32_t uid, platform::File* file, bool headers_only,
                                   long& result) noexcept {
  // Every way out with a failure: the text as received goes too.
  wfbase::ScopeExit drop_source([&] {
    // result is captured by reference and read on leaving, so whatever value was assigned last
    // decides.
    if (result != 0) message_->DeleteSourceFile();
  });
  try {
    result = 0;
    // The old message goes before anything can fail, so a failed download never leaves the
    // previous message showing.
    message_->Clear();
    std::unique_ptr<wfmime::ExtractedMessage> extracted = wfmime::CreateExtractedMessage();
    if (!extracted) return E_OUTOFMEMORY;
    // Declared after extracted, so it runs first on the way out, while the pointer still exists.
    wfbase::ScopeExit free_extraction([&] { wfmime::FreeExtractedMessage(std::move(extracted)); });

    // Declared outside the branch because text points into it until the extraction is done.
    std::string file_text;
    const char* text = nullptr;
    if (file != nullptr) {
      uint64_t size = 0;
      if (file->Size(size) != platform::kOk || size == 0) {
        result = kResultEmptyFile;
        return S_OK;
      }
      // Read takes a 32-bit count, so a file of 4294967295 bytes or more is refused before memory
      // is requested.
      if (size >= 0xFFFFFFFFu) {
        result = kResultOutOfMemory;
        return S_OK;
      }
      // Caught here so that a file too big for memory gives 7 instead of the general failure of
      // the outer handler.
      try {
        file_text.resize(static_cast<size_t>(size));
      } catch (const std::bad_alloc&) {
        result = kResultOutOfMemory;
        return S_OK;
      }
      size_t done = 0;
      // A read may return fewer bytes than asked for: with 100 wanted and 60 read, the next pass
      // asks for 40 at offset 60.
      while (done < file_text.size()) {
        uint32_t got = 0;
        const platform::ErrorCode code =
            file->Read(&file_text[done], static_cast<uint32_t>(file_text.size() - done), got);
        // Zero bytes before the measured size is reached means the file got shorter; without this
        // test the loop would never end.
        if (code != platform::kOk || got == 0) {
          LogErrorFormat("Error Reading File: %i. \r\n", static_cast<int>(code));
          result = kResultFileUnreadable;
          return S_OK;
        }
        done += got;
      }
      text = file_text.c_str();
    } else {
      char set[16];
      std::snprintf(set, sizeof set, "%ld", number);
      EnvelopeRecord* fetched = nullptr;
      const uint32_t code =
          ImapFetch(engine_.get(), set, headers_only ? "RFC822.HEADER" : "RFC822", &fetched, uid);
      if (code != 0) {
        result = static_cast<long>(code);
        return S_OK;
      }
      // The text is taken from the field that matches the item asked for: header for
      // RFC822.HEADER, message for RFC822.
      const wfbase::ByteText* asked =
          fetched == nullptr ? nullptr : headers_only ? &fetched->header : &fetched->message;
      // The fetch can succeed without bringing the text, which is a result of its own rather than
      // an empty message.
      if (asked == nullptr || asked->get() == nullptr) {
        result = kResultNoMessageData;
        return S_OK;
      }
      SendNotification({kDownloadNotification, 1, 0});
      std::string source_path;
      platform::File source = NewTempFile(source_path);
      // Failing to create the source file is only logged; the extraction works from the text in
      // memory and goes on.
      if (source.IsOpen()) {
        source.Write(asked->get(), static_cast<uint32_t>(std::strlen(asked->get())));
        source.Close();
      } else {
        LogErrorFormat("Error Creating File : %s #%i", source_path.c_str(), static_cast<int>(GetLastError()));
      }
      // The message deletes it with its next Clear.
      if (!source_path.empty()) message_->set_source_path(source_path);
      // The text still belongs to the fetched record and is not copied, so no other fetch may be
      // made before the extraction ends.
      text = asked->get();
    }

    std::string directory;
    {
      // Read again under the lock, since NewTempFile keeps its own copy; this one serves both the
      // extraction and the filling of the message.
      platform::LockGuard guard(settings_lock_);
      directory = temp_directory_;
    }
    const uint32_t extraction = wfmime::ExtractMessage(extracted.get(), text, nullptr, directory.c_str());
    if (extraction != 0) {
      result = static_cast<long>(extraction);
      return S_OK;
    }
    const long filled =
        message_->LoadFromExtraction(*extracted, directory, (option_flags_.load() & kOptionHtmlParts) != 0);
    if (filled != 0) {
      result = filled;
      return S_OK;
    }
    // Only a download announces completion. The extraction is released first, so it is already
    // gone when the notification is sent.
    if (file == nullptr) {
      wfmime::FreeExtractedMessage(std::move(extracted));
      SendNotification({kDownloadNotification, 0, 0});
    }
    return S_OK;
  } catch (...) {
    result = wfdispatch::kResultFailure;
    return S_OK;
  }
}

HRESULT WfImap4Object::DownloadRequest(RequestRecord& record) noexcept {
  long result = 0;
  // arg[0] holds the number, arg[1] the UID flag and arg[2] the headers choice, as DownloadMember
  // packed them; the number returns to signed here.
  const HRESULT hr = RunDownload(static_cast<long>(record.arg[0]), record.arg[1], nullptr, record.arg[2] != 0,
                                 result);
  record.result = static_cast<int32_t>(result);
  return hr;
}

// Both download members differ only in headers_only, which travels in the record to
// DownloadRequest.
HRESULT WfImap4Object::DownloadMember(long number, long bUID, uint32_t headers_only, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    RequestRecord record{};
    record.arg[0] = static_cast<uint32_t>(number);
    record.arg[1] = static_cast<uint32_t>(bUID);
    record.arg[2] = headers_only;
    return Request(wfdispatch::kRequestDownload, record, rVal, [] {});
  });
}

STDMETHODIMP WfImap4Object::DownloadMessage(long nMsg, long bUID, long* rVal) {
  return DownloadMember(nMsg, bUID, 0, rVal);
}

STDMETHODIMP WfImap4Object::DownloadMessageHeaders(long nID, long bUID, long* rVal) {
  return DownloadMember(nID, bUID, 1, rVal);
}

STDMETHODIMP WfImap4Object::LoadMessage(BSTR szFileName, long, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    // This member runs the work directly instead of through Request, so it claims the busy flag
    // itself; the message object must not be refilled by two operations at once.
    if (!busy_.ClaimBusy()) {
      *rVal = wfdispatch::kResultBusy;
      return S_OK;
    }
    // Placed after the successful claim, so a refused call never releases a claim held by another
    // operation.
    wfbase::ScopeExit release([&] { busy_.ReleaseBusy(); });
    if (szFileName == nullptr || SysStringLen(szFileName) == 0) {
      *rVal = kResultMissingArgument;
      return S_OK;
    }
    std::string path;
    if (!wfcom::BstrToAnsi(szFileName, path)) return E_OUTOFMEMORY;
    platform::File file;
    const platform::ErrorCode opened =
        platform::File::Open(path.c_str(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting,
                             platform::FileShare::All, platform::FileAttribute::Normal, file);
    if (opened != platform::kOk) {
      LogErrorFormat("Error Opening File: %i", static_cast<int>(opened));
      *rVal = kResultFileUnreadable;
      return S_OK;
    }
    long result = 0;
    // The number and UID are unused when a file is given, hence the zeros.
    const HRESULT hr = RunDownload(0, 0, &file, false, result);
    file.Close();
    *rVal = result;
    return hr;
  });
}

STDMETHODIMP WfImap4Object::get_Message(VARIANT* pVal) {
  return GetCollection(static_cast<IWFIMAP4Message*>(message_.get()), pVal);
}

}  // namespace wfauto
