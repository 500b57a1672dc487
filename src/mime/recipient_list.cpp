// "To", "CC" and "BCC": each header appends its addresses to the parser's
// recipient list.
#include <exception>
#include <memory>

#include "mime/header_fields.h"
#include "mime/header_value.h"
#include "mime/mime_parser.h"
#include "mime/text_scan.h"
#include "platform/codepage.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

// One entry: "Name <address>," or "address,".
std::unique_ptr<MimeRecipient> MakeRecipient(const char* entry, size_t len, int32_t type) {
  ByteText text = ByteText::Copy(entry, len);
  auto recipient = std::make_unique<MimeRecipient>();
  recipient->type = type;
  char* open = FindChar(text.data(), '<');
  if (open == nullptr) {
    recipient->address = ByteText::Copy(text.get());
    UnfoldText(recipient->address);
  } else {
    size_t name_len = static_cast<size_t>(open - text.data());
    if (name_len == 0) name_len = 1;  // at least one character: the '<', which the cleaner drops
    recipient->name = ByteText::Copy(text.get(), name_len);
    UnfoldText(recipient->name);
    CleanText(recipient->name, kHeaderTrim);
    recipient->address = CopyUpTo(open + 1, '>', true);
    UnfoldText(recipient->address);
  }
  // The entry's comma, quotes and brackets go here.
  CleanText(recipient->address, kHeaderTrim);
  return recipient;
}

void StoreRecipients(HeaderFieldTarget& target, char* value, int32_t type) {
  MimeParser& parser = target.parser;
  try {
    // Encoded words are decoded before the list is split.
    DecodeHeaderValue(value, kHeaderStripLineBreaks);
    UnfoldValue(value);
    bool in_quotes = false;
    const char* entry = value;
    for (const char* p = value; *p != '\0';) {
      if (*p == '"') in_quotes = !in_quotes;
      const char* next = platform::NextChar(p);
      // An entry ends with a comma outside quotes (the comma belongs to
      // it) or with the value's last character.
      if ((*p == ',' && !in_quotes) || *next == '\0') {
        std::unique_ptr<MimeRecipient> recipient =
            MakeRecipient(entry, static_cast<size_t>(next - entry), type);
        parser.recipients.Set(parser.recipient_count, std::move(recipient));
        ++parser.recipient_count;
        entry = next;
      }
      p = next;
    }
  } catch (const std::exception&) {
    // The recipients made so far stay.
  }
}

}  // namespace

void StoreToRecipients(HeaderFieldTarget& target, char* value) {
  StoreRecipients(target, value, kRecipientTo);
}
void StoreCcRecipients(HeaderFieldTarget& target, char* value) {
  StoreRecipients(target, value, kRecipientCc);
}
void StoreBccRecipients(HeaderFieldTarget& target, char* value) {
  StoreRecipients(target, value, kRecipientBcc);
}

}  // namespace wfmime
