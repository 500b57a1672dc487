// The message-level fields: ids, date, subject, priority, and the address
// split of "From" and "Reply-To".
#include <cstring>
#include <exception>

#include "mime/header_fields.h"
#include "mime/header_value.h"
#include "mime/mime_parser.h"
#include "mime/text_scan.h"
#include "platform/codepage.h"

namespace wfmime {

HeapString IdFromValue(const char* value) {
  const char* open = FindChar(value, '<');
  if (open == nullptr) return HeapString::Copy(value);
  const char* text = open + 1;
  // An id cut right after its '<' has no last character to lose.
  const size_t keep = *text == '\0' ? 0 : static_cast<size_t>(LastCharStart(text) - text);
  return HeapString::Copy(text, keep);
}

HeapString CopyUpTo(const char* start, char stop, bool at_least_one) {
  const char* end = FindChar(start, stop);
  size_t n = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
  if (n == 0 && at_least_one && *start != '\0') n = static_cast<size_t>(platform::NextChar(start) - start);
  return HeapString::Copy(start, n);
}

void StoreMessageId(HeaderFieldTarget& target, char* value) {
  target.parser.message_id = IdFromValue(value);
}

void StoreDate(HeaderFieldTarget& target, char* value) {
  while (*value == ' ') ++value;
  target.parser.date = HeapString::Copy(value);
}

void StoreSubject(HeaderFieldTarget& target, char* value) {
  UnfoldValue(value);
  while (*value == ' ') ++value;
  target.parser.subject = HeapString::Copy(value);
  DecodeHeaderValue(target.parser.subject.data(), kHeaderStripLineBreaks);
}

void StorePriority(HeaderFieldTarget& target, char* value) {
  target.parser.priority = HeapString::Copy(value);
}

namespace {

// "Display Name <address>" or a bare address. A bare address leaves the
// name as an earlier header of the same name set it. When anything fails
// the address is cleared: a name without its address is worth nothing.
void SplitAddress(char* value, HeapString& name, HeapString& address) {
  try {
    UnfoldValue(value);
    char* open = FindChar(value, '<');
    if (open == nullptr || open == value) {
      address = HeapString::Copy(value);
      DecodeHeaderValue(address.data(), kHeaderTrim);
      return;
    }
    // The name is everything before the '<' (the cleaner takes the quotes
    // and spaces off), so a name written against the '<' keeps its last
    // letter.
    name = HeapString::Copy(value, static_cast<size_t>(open - value));
    DecodeHeaderValue(name.data(), kHeaderTrim);
    address = CopyUpTo(open + 1, '>', true);
    DecodeHeaderValue(address.data(), kHeaderTrim);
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
