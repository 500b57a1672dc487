// FindHeaderEnd and the header-line walk of ParseHeaderBlock.
#include "mime/header_block.h"

#include <cstring>
#include <exception>

#include "base/byte_text.h"
#include "mime/header_fields.h"
#include "mime/mime_parser.h"
#include "mime/mime_result.h"
#include "mime/text_scan.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

using FieldAction = void (*)(HeaderFieldTarget&, char*);

struct FieldRule {
  const char* name;  // compared without ASCII case
  bool message_level;  // stored only for the message's own header block
  FieldAction action;
};

// In the order the names are tried; the first match acts.
constexpr FieldRule kFieldRules[] = {
    {"Message-ID", true, StoreMessageId},
    {"Date", true, StoreDate},
    {"From", true, StoreFrom},
    {"Reply-To", true, StoreReplyTo},
    {"To", true, StoreToRecipients},
    {"CC", true, StoreCcRecipients},
    {"BCC", true, StoreBccRecipients},
    {"Subject", true, StoreSubject},
    {"X-Priority", true, StorePriority},
    {"Content-Type", false, StoreContentType},
    {"Content-Transfer-Encoding", false, StoreTransferEncoding},
    {"Content-Description", false, StoreDescription},
    {"Content-ID", false, StoreContentId},
    {"Content-Disposition", false, StoreDisposition},
    {"Disposition", false, StoreDisposition},
};

// The first "\r\n" in [from, len), or len.
size_t FindLineBreak(const char* text, size_t from, size_t len) {
  for (size_t i = from; i + 1 < len; ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') return i;
  }
  return len;
}

void HandleLine(HeaderFieldTarget& target, const char* line, size_t len, bool is_root) {
  ByteText copy = ByteText::Copy(line, len);
  char* colon = FindChar(copy.data(), ':');
  if (colon == nullptr) return;
  // The name is exactly what precedes the colon: "Subject :" is not a
  // Subject.
  *colon = '\0';
  char* value = colon + 1;
  while (*value == ' ' || *value == ':') ++value;  // tabs stay
  for (const FieldRule& rule : kFieldRules) {
    if (!EqualsNoCase(copy.get(), rule.name)) continue;
    if (!rule.message_level || is_root) rule.action(target, value);
    return;
  }
}

}  // namespace

uint32_t FindHeaderEnd(const MimeParser& parser, platform::File& file, HeaderEnd& out) {
  uint64_t size = 0;
  platform::ErrorCode code = file.Size(size);
  if (code != platform::kOk) return code;
  FindHeaderEndIn(parser, file, 0, size, out);
  return kMimeOk;
}

void FindHeaderEndIn(const MimeParser& parser, platform::File& file, uint64_t begin,
                     uint64_t end, HeaderEnd& out) {
  const uint64_t length = end > begin ? end - begin : 0;
  const uint32_t range_size = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);

  struct Separator {
    const char* bytes;
    uint32_t length;
  };
  // A blank line anywhere wins over an earlier line holding one space.
  static constexpr Separator kSeparators[] = {{"\r\n\r\n", 4}, {"\r\n \r\n", 5}};
  for (const Separator& separator : kSeparators) {
    uint64_t at = 0;
    // A failed seek or read counts as not found.
    if (parser.FindInRange(file, separator.bytes, separator.length, begin, end, at, nullptr) ==
        kMimeOk) {
      out.header_length = static_cast<uint32_t>(at - begin);
      out.body_start = static_cast<uint32_t>(at - begin + separator.length);
      return;
    }
  }
  out.header_length = range_size;
  out.body_start = range_size;
}

void ParseHeaderBlock(MimeParser& parser, MimeEntity& entity, const char* header_text,
                      size_t header_length, bool is_root) {
  if (header_text == nullptr) return;
  HeaderFieldTarget target{parser, entity};
  const char* h = header_text;
  const size_t len = header_length;
  size_t cursor = 0;
  while (cursor < len) {
    // A line runs to the first CR LF not followed by a space or tab: it
    // keeps its inner folds.
    size_t end = FindLineBreak(h, cursor, len);
    while (end + 2 < len && (h[end + 2] == ' ' || h[end + 2] == '\t')) {
      end = FindLineBreak(h, end + 2, len);
    }
    try {
      HandleLine(target, h + cursor, end - cursor, is_root);
    } catch (const std::exception&) {
      // Memory ran out on this line: it is abandoned, the walk goes on.
    }
    if (end >= len) break;  // that was the last line
    cursor = end + 2;
    while (cursor < len && h[cursor] == ' ') ++cursor;
  }
}

}  // namespace wfmime
