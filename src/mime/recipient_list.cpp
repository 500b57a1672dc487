// "To", "CC" and "BCC": each header appends its addresses to the parser's
// recipient list; the members of a group count, the group's name does
// not.
#include <exception>
#include <memory>

#include "mime/address_text.h"
#include "mime/header_fields.h"
#include "mime/header_value.h"
#include "mime/mime_parser.h"
#include "mime/text_scan.h"
#include "platform/codepage.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Past the blanks and comments at p, up to end (null: the terminator).
const char* SkipBlanksAndComments(const char* p, const char* end) {
  AddressTextState state;
  while ((end == nullptr || p < end) && *p != '\0' &&
         (IsBlank(*p) || *p == '(' || state.comment_depth > 0)) {
    p = StepAddressText(state, p);
  }
  return p;
}

// An entry of nothing but blanks and comments (and its comma): a group
// member that is none ("undisclosed-recipients: (none);").
bool IsBlankEntry(const char* entry, size_t len) {
  const char* end = entry + len;
  const char* p = SkipBlanksAndComments(entry, end);
  return p >= end || (*p == ',' && p + 1 == end);
}

// The comments of an address name its owner when nothing else does:
// "ann@example.org (Ann Example)".
void NameFromComments(ByteText& comments, ByteText& name) {
  if (!comments || !name.IsNullOrEmpty()) return;
  UnfoldText(comments);
  CleanText(comments, kHeaderTrim);
  if (!comments.IsNullOrEmpty()) name = std::move(comments);
}

// One entry: "Name <address>," or "address,"; the address loses its
// comments.
std::unique_ptr<MimeRecipient> MakeRecipient(const char* entry, size_t len, int32_t type) {
  ByteText text = ByteText::Copy(entry, len);
  auto recipient = std::make_unique<MimeRecipient>();
  recipient->type = type;
  char* open = FindChar(text.data(), '<');
  if (open == nullptr) {
    recipient->address = ByteText::Copy(text.get());
  } else {
    size_t name_len = static_cast<size_t>(open - text.data());
    if (name_len == 0) name_len = 1;  // at least one character: the '<', which the cleaner drops
    recipient->name = ByteText::Copy(text.get(), name_len);
    UnfoldText(recipient->name);
    CleanText(recipient->name, kHeaderTrim);
    recipient->address = CopyUpTo(open + 1, '>', true);
  }
  ByteText comments = TakeComments(recipient->address);
  UnfoldText(recipient->address);
  // The entry's comma, quotes and brackets go here.
  CleanText(recipient->address, kHeaderTrim);
  NameFromComments(comments, recipient->name);
  return recipient;
}

// The last ';' outside quotes, comments and brackets, or null: a ':'
// before it opens a group ("Team: a@x.org, b@y.org;"). A group must
// close, so a colon in a decoded display name without one stays text.
const char* LastGroupEnd(const char* value) {
  AddressTextState state;
  const char* last = nullptr;
  for (const char* p = value; *p != '\0';) {
    if (*p == ';' && state.Outside() && !state.in_brackets) last = p;
    p = StepAddressText(state, p);
  }
  return last;
}

void StoreRecipients(HeaderFieldTarget& target, char* value, int32_t type) {
  MimeParser& parser = target.parser;
  auto append = [&parser, type](const char* entry, size_t len) {
    std::unique_ptr<MimeRecipient> recipient = MakeRecipient(entry, len, type);
    parser.recipients.Set(parser.recipient_count, std::move(recipient));
    ++parser.recipient_count;
  };
  try {
    // Encoded words are decoded before the list is split.
    DecodeHeaderValue(value, kHeaderStripLineBreaks);
    UnfoldValue(value);
    const char* group_end = LastGroupEnd(value);
    AddressTextState state;
    bool in_group = false;
    bool entry_has_address = false;  // a '<', '>' or '@': the entry is no group name
    const char* entry = value;
    for (const char* p = value; *p != '\0';) {
      const char c = *p;
      const bool outside = state.Outside();
      const bool top = outside && !state.in_brackets;
      const char* next = StepAddressText(state, p);
      if (top && c == ':' && !in_group && !entry_has_address && group_end != nullptr &&
          p < group_end) {
        // The group's name and its ':' are no address; its members are.
        in_group = true;
        entry = p = next;
        continue;
      }
      if (top && c == ';' && in_group) {
        // An empty group ("undisclosed-recipients:;") gives no recipient.
        if (!IsBlankEntry(entry, static_cast<size_t>(p - entry))) {
          append(entry, static_cast<size_t>(p - entry));
        }
        in_group = false;
        entry_has_address = false;
        // Blanks and comments after the ';' still belong to the group.
        next = SkipBlanksAndComments(next, nullptr);
        if (*next == ',') ++next;  // the list goes on after the group
        entry = p = next;
        continue;
      }
      if (top && (c == '<' || c == '>' || c == '@')) entry_has_address = true;
      // An entry ends with a comma outside quotes and comments (the comma
      // belongs to it) or with the value's last character.
      if ((c == ',' && outside) || *next == '\0') {
        const size_t len = static_cast<size_t>(next - entry);
        if (!in_group || !IsBlankEntry(entry, len)) append(entry, len);
        entry = next;
        entry_has_address = false;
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
