/*
 * Keeps the decoded fields of a message part in memory and its content in a temp file that goes
 * when the part goes. Fill loads the fields, while the path of the content file is set separately;
 * SaveContent and GetChunk then work on that file. Errors in copying or opening it still return
 * S_OK: SaveContent puts the error code in rVal, and GetChunk leaves a null string.
 */
#include "objects/mime_part.h"

#include <algorithm>
#include <memory>
#include <new>

#include "com/ansi_text.h"
#include "com/bstr_copy.h"
#include "mime/extracted_message.h"
#include "mime/file_naming.h"
#include "objects/field_text.h"
#include "platform/file.h"

namespace wfobjects {
namespace {

// The longest chunk GetChunk hands out, and the longest path Save takes.
constexpr long kMaxChunk = 65534;
constexpr UINT kMaxPathCharacters = 259;

}  // namespace

MimePart::~MimePart() {
  if (!content_path_.empty()) platform::FileDelete(content_path_.c_str());
}

void MimePart::Fill(const wfmime::ExtractedPart& part) {
  size_ = static_cast<long>(part.size);
  content_id_ = FieldText(part.content_id.get());
  media_type_ = FieldText(part.media_type.get());
  subtype_ = FieldText(part.subtype.get());
  encoding_ = FieldText(part.transfer_encoding.get());
  headers_ = FieldText(part.headers.get());
  name_ = FieldText(part.name.get());
  description_ = FieldText(part.description.get());
  const char* file_name = part.file_name.get();
  // A null or empty file name falls back to the part's name. If that is null too, file_name_ keeps
  // the value it had.
  if (file_name == nullptr || *file_name == '\0') file_name = part.name.get();
  if (file_name != nullptr) file_name_ = FieldText(wfmime::CleanPartFileName(file_name).c_str());
}

HRESULT MimePart::SaveContent(BSTR FileName, long bOverwrite, long* rVal, bool normal_attributes) {
  // The length counts UTF-16 units before conversion, so a path of 259 passes and one of 260 is
  // refused.
  if (FileName == nullptr || SysStringLen(FileName) > kMaxPathCharacters) return E_INVALIDARG;
  if (rVal == nullptr) return E_POINTER;
  *rVal = 0;
  std::string target;
  if (!wfcom::BstrToAnsi(FileName, target)) return E_OUTOFMEMORY;
  const platform::ErrorCode code =
      platform::FileCopy(content_path_.c_str(), target.c_str(), bOverwrite != 0);
  if (normal_attributes) platform::FileSetAttribute(target.c_str(), platform::FileAttribute::Normal);
  if (code == platform::kErrorPathNotFound) {
    WriteOwnerLog(owner_, "File or Directory does not exist: %s. Error#%i", target.c_str(),
                  static_cast<int>(code));
  }
  *rVal = static_cast<long>(code);
  return S_OK;
}

STDMETHODIMP MimePart::GetChunk(long Index, long nSize, BSTR* rVal) {
  return Boundary([&]() -> HRESULT {
    if (nSize > kMaxChunk || rVal == nullptr) return E_INVALIDARG;
    *rVal = nullptr;
    platform::File file;
    const platform::ErrorCode code =
        platform::File::Open(content_path_.c_str(), platform::FileAccess::Read,
                             platform::FileDisposition::OpenExisting, platform::FileShare::None,
                             platform::FileAttribute::Normal, file);
    if (code != platform::kOk) {
      WriteOwnerLog(owner_, "Error Could not open Temp File: %s #%i", content_path_.c_str(),
                    static_cast<int>(code));
      return S_OK;
    }
    uint64_t size = 0;
    if (file.Size(size) != platform::kOk) size = 0;
    // An index before the start or past the end reads nothing.
    uint32_t count = 0;
    // Index is tested for a negative value before the cast, which would turn it into a huge
    // offset. With a size of 100, Index 90 and nSize 50 give a count of 10, and Index 100 gives 0.
    if (Index >= 0 && nSize > 0 && static_cast<uint64_t>(Index) < size) {
      count = static_cast<uint32_t>(
          std::min<uint64_t>(static_cast<uint64_t>(nSize), size - static_cast<uint64_t>(Index)));
    }
    // The extra byte holds the terminator, so a count of 0 still has a buffer and yields an empty
    // string, unlike the null of a failed open.
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[count + 1]);
    if (!bytes) return E_OUTOFMEMORY;
    uint32_t read = 0;
    if (count > 0 && file.Seek(Index, platform::SeekOrigin::Begin) == platform::kOk) {
      if (file.Read(bytes.get(), count, read) != platform::kOk) read = 0;
    }
    bytes[read] = '\0';
    file.Close();
    *rVal = wfcom::AnsiToNewBstr(bytes.get());
    return *rVal != nullptr ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT EmptyPartName::Init(MimePart& part) {
  wfcom::unique_bstr name;
  if (!wfcom::CopyString(L"", 0, name)) return E_OUTOFMEMORY;
  part.set_name(std::move(name));
  return S_OK;
}

}  // namespace wfobjects
