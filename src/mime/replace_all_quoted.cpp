// ReplaceAllQuoted: the rewriting of "cid:" references in the HTML page.
#include <cstring>
#include <new>
#include <string>

#include "mime/html_parts.h"

namespace wfmime {

using wfbase::ByteText;

uint32_t ReplaceAllQuoted(ByteText& text, const char* search, const char* replacement) {
  // An empty search string would match everywhere and never advance.
  if (!text || search == nullptr || replacement == nullptr || search[0] == '\0') return kMimeFailed;
  try {
    const char* start = text.get();
    const size_t search_length = std::strlen(search);
    std::string result;
    bool replaced = false;
    const char* rest = start;
    for (const char* at = std::strstr(rest, search); at != nullptr;
         at = std::strstr(rest, search)) {
      result.append(rest, static_cast<size_t>(at - rest));
      // One pair of quotes around the file name: an already quoted
      // reference keeps its own, an unquoted one gets a pair.
      if (at == start || at[-1] != '"') result += '"';
      result += replacement;
      if (at[search_length] != '"') result += '"';
      rest = at + search_length;
      replaced = true;
    }
    if (!replaced) return kMimeOk;
    result += rest;
    text = ByteText::Copy(result.data(), result.size());
  } catch (const std::bad_alloc&) {
    return kMimeReplaceOutOfMemory;
  }
  return kMimeOk;
}

}  // namespace wfmime
