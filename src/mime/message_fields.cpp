// The message-level fields: ids, date, subject, priority, and the address
// split of "From" and "Reply-To".
#include <cstring>
#include <exception>

#include "mime/address_text.h"
#include "mime/header_fields.h"
#include "mime/header_value.h"
#include "mime/mime_parser.h"
#include "mime/text_scan.h"
#include "platform/codepage.h"

namespace wfmime {

using wfbase::ByteText;

ByteText IdFromValue(const char* value) {
  // Blanks after the '>' go first, or the character dropped below would
  // be a blank and the '>' would stay. Blanks are single bytes below 0x40,
  // never a trail byte.
  size_t length = std::strlen(value);
  while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\t')) --length;
  ByteText trimmed = ByteText::Copy(value, length);
  const char* open = FindChar(trimmed.get(), '<');
  if (open == nullptr) return trimmed;
  const char* text = open + 1;
  // An id cut right after its '<' has no last character to lose.
  const size_t keep = *text == '\0' ? 0 : static_cast<size_t>(LastCharStart(text) - text);
  return ByteText::Copy(text, keep);
}

ByteText CopyUpTo(const char* start, char stop, bool at_least_one) {
  const char* end = FindChar(start, stop);
  size_t n = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
  if (n == 0 && at_least_one && *start != '\0') n = static_cast<size_t>(platform::NextChar(start) - start);
  return ByteText::Copy(start, n);
}

void CleanText(ByteText& text, HeaderDecodeMode mode) {
  DecodeHeaderValue(text.data(), mode);
  text.ShrinkToTerminator();
}

void UnfoldText(ByteText& text) {
  UnfoldValue(text.data());
  text.ShrinkToTerminator();
}

void StoreMessageId(HeaderFieldTarget& target, char* value) {
  target.parser.message_id = IdFromValue(value);
}

void StoreDate(HeaderFieldTarget& target, char* value) {
  while (*value == ' ') ++value;
  target.parser.date = ByteText::Copy(value);
}

void StoreSubject(HeaderFieldTarget& target, char* value) {
  UnfoldValue(value);
  while (*value == ' ') ++value;
  target.parser.subject = ByteText::Copy(value);
  CleanText(target.parser.subject, kHeaderStripLineBreaks);
}

void StorePriority(HeaderFieldTarget& target, char* value) {
  target.parser.priority = ByteText::Copy(value);
}

namespace {

// "Display Name <address>" or a bare address; the address loses its
// comments, which become the name when no display name is given
// ("ann@example.org (Ann Example)"). A bare address without a comment
// leaves the name as an earlier header of the same name set it. When
// anything fails the address is cleared: a name without its address is
// worth nothing.
void SplitAddress(char* value, ByteText& name, ByteText& address) {
  try {
    UnfoldValue(value);
    char* open = FindChar(value, '<');
    const bool bare = open == nullptr || open == value;
    if (bare) {
      address = ByteText::Copy(value);
    } else {
      // The name is everything before the '<' (the cleaner takes the
      // quotes and spaces off), so a name written against the '<' keeps
      // its last letter.
      name = ByteText::Copy(value, static_cast<size_t>(open - value));
      CleanText(name, kHeaderTrim);
      address = CopyUpTo(open + 1, '>', true);
    }
    ByteText comments = TakeComments(address);
    CleanText(address, kHeaderTrim);
    if (comments) {
      CleanText(comments, kHeaderTrim);
      if (!comments.IsNullOrEmpty() && (bare || name.IsNullOrEmpty())) name = std::move(comments);
    }
  } catch (const std::exception&) {
    address.reset();
  }
}

}  // namespace

void StoreFrom(HeaderFieldTarget& target, char* value) {
  SplitAddress(value, target.parser.from_name, target.parser.from_address);
}

void StoreReplyTo(HeaderFieldTarget& target, char* value) {
  SplitAddress(value, target.parser.reply_to_name, target.parser.reply_to_address);
}

}  // namespace wfmime
