// ENVELOPE address lists (see address_list.h).
#include "imap/address_list.h"

#include <new>

#include "imap/client_record.h"
#include "imap/envelope_record.h"
#include "imap/tokenizer.h"
#include "mime/header_value.h"

namespace wfimap {

using wfbase::ByteText;

namespace {

// Stays put on a null cursor or at the terminator, so callers can step unconditionally even when a
// line ends early.
void StepOver(const char** cursor) {
  if (*cursor != nullptr && **cursor != '\0') ++*cursor;
}

bool At(const char* const* cursor, char c) { return *cursor != nullptr && **cursor == c; }

// The first letter alone decides; callers then skip three characters for the whole word.
bool AtNil(const char* const* cursor) { return At(cursor, 'N') || At(cursor, 'n'); }

// One "(name route mailbox host)"; null for NIL or anything else.
std::unique_ptr<AddressRecord> ParseAddress(ImapClient* client, const char** cursor, ByteText* line,
                                            ByteSource* source) {
  if (AtNil(cursor)) {
    SkipChars(cursor, 3);
    return nullptr;
  }
  if (!At(cursor, '(')) return nullptr;
  StepOver(cursor);
  try {
    std::unique_ptr<AddressRecord> address(new AddressRecord);
    // The four reads follow wire order, and each moves the cursor on for the next.
    address->personal_name = ReadToken(cursor, line, source);
    address->source_route = ReadToken(cursor, line, source);
    address->mailbox_name = ReadToken(cursor, line, source);
    address->host_name = ReadToken(cursor, line, source);
    // Mailbox and host are left as sent.
    DecodeEnvelopeText(address->personal_name);
    DecodeEnvelopeText(address->source_route);
    return address;
  } catch (...) {
    LogText(client, "There was an error parsing and IMAP Adress Strucuture.\r\n");
    // The half-filled address is freed here, and the null makes ParseAddressList stop, keeping the
    // addresses already linked.
    return nullptr;
  }
}

}  // namespace

void DecodeEnvelopeText(ByteText& text) {
  if (!text) return;
  char* value = text.data();
  wfmime::DecodeHeaderString(&value, wfmime::kHeaderStripLineBreaks);
  // Decoding can shorten the text in place, so its length is taken again from the terminator.
  text.ShrinkToTerminator();
}

std::unique_ptr<AddressRecord> ParseAddressList(ImapClient* client, const char** cursor, ByteText* line,
                                                ByteSource* source) {
  SkipSpaces(cursor);
  if (AtNil(cursor)) {
    SkipChars(cursor, 3);
    return nullptr;
  }
  std::unique_ptr<AddressRecord> first;
  AddressRecord* last = nullptr;
  size_t count = 0;
  // Tested before the step, which moves past any character: without it, "x(" would pass for an
  // opened list.
  const bool opened = At(cursor, '(');
  StepOver(cursor);
  while (opened && At(cursor, '(')) {
    std::unique_ptr<AddressRecord> address = ParseAddress(client, cursor, line, source);
    if (!address) break;
    if (count < kMaxAddressesPerList) {
      // Taken before the move below empties `address`; `last` needs it to append without walking
      // the chain.
      AddressRecord* added = address.get();
      if (last == nullptr) {
        first = std::move(address);
      } else {
        last->next = std::move(address);
      }
      last = added;
      ++count;
    }
    StepOver(cursor);  // the address's ")"
    SkipSpaces(cursor);
  }
  // For "()" the loop never runs, this passes the ")", and the result is null.
  StepOver(cursor);  // the list's ")"
  SkipSpaces(cursor);
  return first;
}

}  // namespace wfimap
