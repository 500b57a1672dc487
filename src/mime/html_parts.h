// The HTML parts directory: a message's HTML text written as a small
// local web page ("index.htm") beside every part that has a Content-ID,
// with each "cid:" reference of the page rewritten to the file that holds
// that part.
#pragma once

#include <cstdint>

#include "base/byte_text.h"
#include "mime/extracted_message.h"
#include "mime/mime_result.h"
#include "mime/record_list.h"
#include "mime/temp_file.h"

namespace wfmime {

// One file written into the HTML directory.
struct HtmlPartFile {
  char path[kPathBufferSize] = {};  // full path of the file
  wfbase::ByteText content_id;      // none for the page file
  HtmlPartFile* next = nullptr;
  HtmlPartFile* previous = nullptr;
};

// After a successful build: the page file first, then the Content-ID
// parts in message order, all in one directory. Freeing the list frees the
// entries only; RemoveHtmlPartsDirectory deletes the files.
using HtmlPartsList = RecordList<HtmlPartFile>;

// RemoveHtmlPartsDirectory's flag: delete each entry's file.
constexpr uint32_t kRemoveHtmlFiles = 1;

// Writes the directory under base (null or "": the system temporary
// directory) and fills list. kMimeOk; kMimeInvalidRecord without a record
// or list; kMimeNoHtmlPart (no directory is made); kMimeHtmlFileFailed when
// a file failed to be created or opened; kMimeOutOfMemory. A failed build
// leaves no file, no directory and an empty list.
uint32_t BuildHtmlPartsDirectory(ExtractedMessage* record, const char* base,
                                 HtmlPartsList* list);

// Creates "HTML" in base (a separator added when base lacks one), or
// HTML1, HTML2, ... when it exists. path_out (kPathBufferSize bytes)
// receives the last path tried, without a trailing separator. True when a
// directory was created.
bool CreateHtmlDirectory(char* path_out, const char* base);

// Writes every part that has a Content-ID into directory and appends an
// entry for it. Parts without a usable name or whose file cannot be made
// are left out. kMimeOk, or kMimeOutOfMemory.
uint32_t WriteContentIdParts(ExtractedPart* first, HtmlPartsList& list, const char* directory);

// Replaces every occurrence of search in text (exact, with case) by
// replacement, with a double quote added before it and after it unless
// one is already there. kMimeOk; kMimeFailed when an argument is missing;
// kMimeReplaceOutOfMemory.
uint32_t ReplaceAllQuoted(wfbase::ByteText& text, const char* search, const char* replacement);

// Frees the entries (deleting their files when flags has
// kRemoveHtmlFiles) and removes the directory of the first entry when it
// is empty then. The list is left empty. kMimeOk, or kMimeException.
uint32_t RemoveHtmlPartsDirectory(HtmlPartsList& list, uint32_t flags);

}  // namespace wfmime
