// The HTML parts directory: its creation, the Content-ID part files, the
// page, and the removal of it all.
#include "mime/html_parts.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "mime/decode_part.h"
#include "mime/file_naming.h"
#include "mime/mime_entity.h"
#include "mime/text_scan.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/mime_types.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

constexpr const char* kPageName = "index.htm";

// The start of the last element of path (path itself when it has no
// separator). The walk steps by characters: a '\' can be a trail byte.
const char* LastElement(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p != '\0'; p = platform::NextChar(p)) {
    if (platform::IsPathSeparator(*p)) last = p;
  }
  return last != nullptr ? last + 1 : path;
}

// The name a Content-ID part is written under; false when it has none.
bool ContentIdFileName(const ExtractedPart& part, std::string& name_out) {
  if (!part.file_name.IsNullOrEmpty()) {
    name_out = part.file_name.get();
  } else if (!part.name.IsNullOrEmpty()) {
    name_out = part.name.get();
  } else {
    std::string extension;
    const char* subtype = part.subtype ? part.subtype.get() : "";
    if (!part.media_type ||
        !platform::ExtensionForMediaType(part.media_type.get(), subtype, extension)) {
      return false;
    }
    name_out = "unknown" + extension;
  }
  return true;
}

// Decodes part and copies its content into directory under name, through
// a working file of the directory; false when nothing was written.
// path_out names the copy.
bool WritePartFile(ExtractedPart& part, const char* name, const char* directory,
                   char* path_out) {
  TempFile work;  // deleted on every way out
  work.handle() = CreateTempFileIn(directory, work.path_buffer());
  if (!work.IsOpen()) return false;
  work.Close();
  DecodePart(&part, nullptr);
  CopyPartContent(part, work.path(), true);
  return CopyToUniqueName(path_out, name, work.path(), directory);
}

bool IsPagePart(const ExtractedPart& part) {
  return part.kind != kEntityAttachment && part.media_type && part.subtype &&
         FindNoCase(part.media_type.get(), "text") != nullptr &&
         FindNoCase(part.subtype.get(), "html") != nullptr;
}

// Rewrites the page file's "cid:" references to the entries' file names.
uint32_t RewritePage(const HtmlPartsList& list) {
  platform::File page;
  if (platform::File::Open(list.first()->path, platform::FileAccess::ReadWrite,
                           platform::FileDisposition::OpenExisting, platform::FileShare::None,
                           platform::FileAttribute::Normal, page) != platform::kOk) {
    return kMimeHtmlFileFailed;
  }
  uint64_t size = 0;
  if (page.Size(size) != platform::kOk || size >= UINT32_MAX) return kMimeHtmlFileFailed;
  ByteText text;
  try {
    text = ByteText::Allocate(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return kMimeOutOfMemory;
  }
  uint32_t total = 0;
  while (total < size) {
    uint32_t got = 0;
    if (page.Read(text.data() + total, static_cast<uint32_t>(size) - total, got) !=
            platform::kOk ||
        got == 0) {
      break;
    }
    total += got;
  }
  // From here on the page is a C text: it ends at its first NUL (or where
  // a short read left the zeros).
  text.ShrinkToTerminator();
  for (const HtmlPartFile* entry = list.first(); entry != nullptr; entry = entry->next) {
    if (!entry->content_id) continue;
    std::string search;
    try {
      search = std::string("cid:") + entry->content_id.get();
    } catch (const std::bad_alloc&) {
      return kMimeOutOfMemory;
    }
    if (ReplaceAllQuoted(text, search.c_str(), LastElement(entry->path)) ==
        kMimeReplaceOutOfMemory) {
      return kMimeOutOfMemory;
    }
  }
  const size_t length = text.length();
  if (page.Seek(0, platform::SeekOrigin::Begin) != platform::kOk ||
      page.Write(text.get(), static_cast<uint32_t>(length)) != platform::kOk ||
      page.Truncate() != platform::kOk) {
    return kMimeHtmlFileFailed;
  }
  return kMimeOk;
}

// A failed build removes what it wrote, the directory included (it was
// made by this build, so it holds nothing else).
uint32_t Abandon(HtmlPartsList& list, const char* directory, uint32_t result) {
  RemoveHtmlPartsDirectory(list, kRemoveHtmlFiles);
  platform::DirectoryRemove(directory);
  return result;
}

}  // namespace

bool CreateHtmlDirectory(char* path_out, const char* base) {
  path_out[0] = '\0';
  std::string root;
  if (!DirectoryWithSeparator(base, root)) return false;
  // A path the fixed path fields cannot hold is never created: nothing
  // could be written into it or remove it later.
  auto create = [](const std::string& path) {
    return path.size() > platform::kMaxPath ? platform::kErrorFilenameTooLong
                                            : platform::DirectoryCreate(path.c_str());
  };
  std::string path = root + "HTML";
  platform::ErrorCode code = create(path);
  for (int n = 1; code == platform::kErrorAlreadyExists || code == platform::kErrorFileExists;
       ++n) {
    path = root + "HTML" + std::to_string(n);
    code = create(path);
  }
  StorePathField(path_out, path);
  return code == platform::kOk;
}

uint32_t WriteContentIdParts(ExtractedPart* first, HtmlPartsList& list, const char* directory) {
  for (ExtractedPart* part = first; part != nullptr; part = part->next) {
    // An empty Content-ID would turn every "cid:" of the page into this part.
    if (part->content_id.IsNullOrEmpty()) continue;
    std::unique_ptr<HtmlPartFile> entry;
    std::string name;
    try {
      if (!ContentIdFileName(*part, name)) continue;
      entry = std::make_unique<HtmlPartFile>();
      entry->content_id = ByteText::Copy(part->content_id.get());
    } catch (const std::bad_alloc&) {
      return kMimeOutOfMemory;
    }
    // A part whose file could not be written gets no entry: its path
    // would name nothing of ours.
    if (WritePartFile(*part, name.c_str(), directory, entry->path)) list.Append(std::move(entry));
  }
  return kMimeOk;
}

uint32_t BuildHtmlPartsDirectory(ExtractedMessage* record, const char* base,
                                 HtmlPartsList* list) {
  if (record == nullptr || list == nullptr) return kMimeInvalidRecord;
  list->Clear();
  ExtractedPart* page_part = record->parts.first();
  while (page_part != nullptr && !IsPagePart(*page_part)) page_part = page_part->next;
  if (page_part == nullptr) return kMimeNoHtmlPart;

  char directory[kPathBufferSize];
  if (!CreateHtmlDirectory(directory, base)) return kMimeHtmlFileFailed;

  uint32_t result = WriteContentIdParts(record->parts.first(), *list, directory);
  if (result != kMimeOk) return Abandon(*list, directory, result);

  std::unique_ptr<HtmlPartFile> page;
  try {
    page = std::make_unique<HtmlPartFile>();
  } catch (const std::bad_alloc&) {
    return Abandon(*list, directory, kMimeOutOfMemory);
  }
  if (!WritePartFile(*page_part, kPageName, directory, page->path)) {
    return Abandon(*list, directory, kMimeHtmlFileFailed);
  }
  list->Prepend(std::move(page));
  result = RewritePage(*list);
  if (result != kMimeOk) return Abandon(*list, directory, result);
  return kMimeOk;
}

uint32_t RemoveHtmlPartsDirectory(HtmlPartsList& list, uint32_t flags) {
  try {
    std::string directory;
    if (const HtmlPartFile* first = list.first()) {
      directory.assign(first->path, static_cast<size_t>(LastElement(first->path) - first->path));
      if (!directory.empty()) directory.pop_back();
    }
    if (flags & kRemoveHtmlFiles) {
      for (const HtmlPartFile* entry = list.first(); entry != nullptr; entry = entry->next) {
        if (entry->path[0] != '\0') platform::FileDelete(entry->path);
      }
    }
    list.Clear();
    if (!directory.empty()) platform::DirectoryRemove(directory.c_str());
  } catch (...) {
    return kMimeException;
  }
  return kMimeOk;
}

}  // namespace wfmime
