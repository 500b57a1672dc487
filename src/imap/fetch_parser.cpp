// The FETCH response parser (see fetch_parser.h).
#include "imap/fetch_parser.h"

#include <cstring>
#include <new>
#include <utility>

#include "imap/address_list.h"
#include "imap/client_record.h"
#include "imap/envelope_record.h"
#include "imap/byte_source.h"
#include "imap/monitor.h"
#include "imap/tokenizer.h"

namespace wfimap {

using wfbase::ByteText;

namespace {

// The scan over one response. `cursor` points into the current line held
// by `line`; null once the response has ended early.
struct FetchScan {
  ImapClient* client;
  EnvelopeRecord* record;
  ByteText* line;
  ByteSource* source;
  const char* cursor;
  bool finished;  // end the response now, calling the handler
  bool abandon;   // end the response without calling the handler
  // The literal announcement that ends the current line (or null), found
  // once per line: valid while the source's lines_read() is trailing_line.
  const char* trailing = nullptr;
  uint64_t trailing_line = UINT64_MAX;
};

// The "{" of the literal announcement that ends the current line, or
// null. Such an announcement is never one already read: reading a literal
// always moves the scan on to the next line.
const char* LineTrailingLiteral(FetchScan& s) {
  if (s.cursor == nullptr || !*s.line) return nullptr;
  if (s.trailing_line != s.source->lines_read()) {
    s.trailing = TrailingLiteral(s.line->get());
    s.trailing_line = s.source->lines_read();
  }
  return s.trailing;
}

// The same when it lies at or after the cursor.
const char* TrailingAhead(FetchScan& s) {
  const char* trailing = LineTrailingLiteral(s);
  return trailing != nullptr && trailing >= s.cursor ? trailing : nullptr;
}

const char* PastDigitsAndSpace(const char* p) {
  while (*p != '\0' && *p != ' ') ++p;
  return *p == ' ' ? p + 1 : p;
}

// Runs one item's handler. A handler that meets what it does not expect
// (an address list with a NIL inside it, digits where a list should be)
// may step on past the literal announcement that ends the line it stops
// on; the literal is still to be read, so the scan goes back onto it.
void RunItem(FetchScan& s, void (*handler)(FetchScan&)) {
  handler(s);
  const char* trailing = LineTrailingLiteral(s);
  if (trailing != nullptr && s.cursor > trailing) s.cursor = trailing;
}

// An abandoned response is still read to its end: the literals it
// announces are read and dropped, never taken for lines.
void DrainResponse(FetchScan& s) {
  while (s.cursor != nullptr) {
    const char* trailing = TrailingAhead(s);
    if (trailing == nullptr) return;
    s.cursor = trailing;
    ReadToken(&s.cursor, s.line, s.source);
  }
}

void OnUid(FetchScan& s) {
  s.record->items_present |= kItemUid;
  SkipChars(&s.cursor, 3);
  s.record->uid = DecimalValue(s.cursor);
  s.cursor = PastDigitsAndSpace(s.cursor);
}

void OnFlags(FetchScan& s) {
  s.record->items_present |= kItemFlags;
  SkipChars(&s.cursor, 5);
  ByteText list = ReadToken(&s.cursor, s.line, s.source);
  ParseFlagList(list.get(), &s.record->flags);
}

void OnInternalDate(FetchScan& s) {
  s.record->items_present |= kItemInternalDate;
  SkipChars(&s.cursor, 12);
  s.record->internal_date = ReadToken(&s.cursor, s.line, s.source);
}

void ReadEnvelope(FetchScan& s) {
  EnvelopeRecord& r = *s.record;
  r.date = ReadToken(&s.cursor, s.line, s.source);
  r.subject = ReadToken(&s.cursor, s.line, s.source);
  DecodeEnvelopeText(r.subject);
  r.from = ParseAddressList(s.client, &s.cursor, s.line, s.source);
  r.sender = ParseAddressList(s.client, &s.cursor, s.line, s.source);
  r.reply_to = ParseAddressList(s.client, &s.cursor, s.line, s.source);
  r.to = ParseAddressList(s.client, &s.cursor, s.line, s.source);
  r.cc = ParseAddressList(s.client, &s.cursor, s.line, s.source);
  r.bcc = ParseAddressList(s.client, &s.cursor, s.line, s.source);
  r.in_reply_to = ReadToken(&s.cursor, s.line, s.source);
  r.message_id = ReadToken(&s.cursor, s.line, s.source);
  while (s.cursor != nullptr && (*s.cursor == ' ' || *s.cursor == ')')) ++s.cursor;
}

void OnEnvelope(FetchScan& s) {
  s.record->items_present |= kItemEnvelope;
  SkipChars(&s.cursor, 8);
  while (*s.cursor == ' ' || *s.cursor == '(') ++s.cursor;
  try {
    ReadEnvelope(s);
  } catch (...) {
    LogText(s.client, "There was a failure parsing an ENVELOPE.\r\n");
    s.abandon = true;
  }
}

void OnSize(FetchScan& s) {
  s.record->items_present |= kItemSize;
  SkipChars(&s.cursor, 12);
  s.record->size = DecimalValue(s.cursor);
  s.cursor = PastDigitsAndSpace(s.cursor);
}

// RFC822.HEADER and RFC822.TEXT: the value (a literal as a rule).
void ReadContent(FetchScan& s, size_t item_length, uint32_t bit, ByteText EnvelopeRecord::*field) {
  s.record->items_present |= bit;
  SkipChars(&s.cursor, item_length);
  const char* before = s.cursor;
  ByteText value = ReadToken(&s.cursor, s.line, s.source);
  if (!value && s.cursor == before) return;  // no value here: go on scanning
  s.record->*field = std::move(value);
}

void OnHeader(FetchScan& s) { ReadContent(s, 13, kItemHeader, &EnvelopeRecord::header); }

void OnText(FetchScan& s) { ReadContent(s, 11, kItemText, &EnvelopeRecord::text); }

void OnMessage(FetchScan& s) {
  SkipChars(&s.cursor, 6);
  const char* before = s.cursor;
  ByteText message;
  if (*s.cursor == '{') {
    // The size is read once, for the record, the log and the literal. The
    // record keeps the announced digits as 32 bits, saturated.
    const LiteralAnnouncement literal = ReadLiteralAnnouncement(s.cursor);
    if (literal.close == nullptr) return;  // "{-1}", "{}": no literal, go on scanning
    const uint32_t announced = literal.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(literal.size);
    s.record->size = announced;
    LogFormat(s.client, "Getting %i Bytes.\r\n", static_cast<int>(announced));
    message = ReadAnnouncedLiteral(&s.cursor, literal, s.line, s.source);
  } else {
    message = ReadToken(&s.cursor, s.line, s.source);
  }
  if (!message && s.cursor == before) return;
  // The bit says the record holds the message: not for a literal that
  // was refused or could not be read.
  if (message) s.record->items_present |= kItemMessage;
  s.record->message = std::move(message);
  if (s.cursor == nullptr) {
    LogText(s.client, "Next Line was not sent.\r\n");
    s.finished = true;
  }
}

void OnSection(FetchScan& s) {
  s.record->items_present |= kItemSection;
  SkipChars(&s.cursor, 4);  // onto the "["
  s.record->section = ReadToken(&s.cursor, s.line, s.source);
  // A partial fetch's origin, "<0>" or "<0.100>", before the value.
  if (s.cursor != nullptr && *s.cursor == '<') {
    const char* close = std::strchr(s.cursor, '>');
    s.cursor = close != nullptr ? close + 1 : s.cursor + std::strlen(s.cursor);
    SkipSpaces(&s.cursor);
  }
  s.record->section_content = ReadToken(&s.cursor, s.line, s.source);
}

void ReadStructure(FetchScan& s, size_t item_length, uint32_t bit) {
  s.record->items_present |= bit;
  SkipChars(&s.cursor, item_length);
  ByteText list = ReadToken(&s.cursor, s.line, s.source);
  if (!list) return;
  const char* structure = list.get();
  int counter = -1;
  s.record->body_structure = ParseBodyStructure(&structure, nullptr, &counter, s.client);
}

void OnBodyStructure(FetchScan& s) { ReadStructure(s, 13, kItemBodyStructure); }

void OnBody(FetchScan& s) { ReadStructure(s, 4, kItemBody); }

struct FetchItem {
  const char* name;
  size_t length;
  void (*handler)(FetchScan&);
};

// In the order they are tried: longer names before the ones they start with.
constexpr FetchItem kFetchItems[] = {
    {"UID", 3, &OnUid},
    {"FLAGS", 5, &OnFlags},
    {"INTERNALDATE", 12, &OnInternalDate},
    {"ENVELOPE", 8, &OnEnvelope},
    {"RFC822.SIZE", 11, &OnSize},
    {"RFC822.HEADER", 13, &OnHeader},
    {"RFC822.TEXT", 11, &OnText},
    {"RFC822", 6, &OnMessage},
    {"BODY[", 5, &OnSection},
    {"BODYSTRUCTURE", 13, &OnBodyStructure},
    {"BODY", 4, &OnBody},
};

const FetchItem* ItemAt(const char* p) {
  for (const FetchItem& item : kFetchItems) {
    if (StartsWithNoCase(p, item.name, item.length)) return &item;
  }
  return nullptr;
}

struct FlagName {
  const char* name;
  size_t length;
  uint32_t bit;
};

constexpr FlagName kFlagNames[] = {
    {"\\SEEN", 5, kFlagSeen},         {"\\DELETED", 8, kFlagDeleted}, {"\\FLAGGED", 8, kFlagFlagged},
    {"\\ANSWERED", 9, kFlagAnswered}, {"\\RECENT", 7, kFlagRecent},   {"\\DRAFT", 6, kFlagDraft},
};

// The text between the first two characters and "FETCH", at most nine
// characters of it, as a number.
uint32_t MessageNumber(const char* line) {
  const char* p = line;
  SkipChars(&p, 2);
  size_t digits = 0;
  while (digits < 9 && p[digits] != '\0' && !StartsWithNoCase(p + digits, "FETCH", 5)) ++digits;
  return DecimalValue(p, digits);
}

// The start of "FETCH" in the line (the interpreter found it there).
const char* FetchWord(const char* line) {
  for (const char* p = line; *p != '\0'; ++p) {
    if (StartsWithNoCase(p, "FETCH", 5)) return p;
  }
  return line + std::strlen(line);
}

}  // namespace

void ParseFlagList(const char* text, uint32_t* flags_out) {
  if (flags_out == nullptr) return;
  uint32_t flags = 0;
  const char* p = text;
  while (p != nullptr && *p != '\0' && *p != ')') {
    const FlagName* match = nullptr;
    for (const FlagName& flag : kFlagNames) {
      if (StartsWithNoCase(p, flag.name, flag.length)) {
        match = &flag;
        break;
      }
    }
    if (match == nullptr) {
      ++p;
      continue;
    }
    flags |= match->bit;
    SkipChars(&p, match->length);
  }
  *flags_out = flags;
}

void ClearEnvelopeRecord(EnvelopeRecord* record) {
  if (record == nullptr) return;
  *record = EnvelopeRecord();
}

void RecycleEnvelopeRecord(EnvelopeRecord* record, ByteSource* source) {
  if (record == nullptr) return;
  if (source != nullptr) {
    for (ByteText EnvelopeRecord::*literal :
         {&EnvelopeRecord::message, &EnvelopeRecord::header, &EnvelopeRecord::text, &EnvelopeRecord::section_content}) {
      source->OfferReusable(std::move(record->*literal));
    }
  }
  ClearEnvelopeRecord(record);
}

int ParseFetch(ImapClient* client, ByteText* line, size_t length, ByteSource* source) {
  (void)length;  // the line is NUL-terminated; literal reads replace it
  if (client == nullptr || line == nullptr || !*line || source == nullptr) return kImapBadArgument;
  const bool on_monitor = OnMonitorThread(client);
  std::unique_ptr<EnvelopeRecord>& slot = on_monitor ? client->monitor_record : client->current_record;
  if (!slot) slot.reset(new EnvelopeRecord);
  EnvelopeRecord* record = slot.get();
  const uint32_t number = MessageNumber(line->get());
  if (number != record->number) {
    // FETCH 1:n RFC822: each message is received into the one before's
    // buffer. Not between commands: what is offered is dropped at the end
    // of the command that offered it, and the monitor's passes have no
    // such end.
    RecycleEnvelopeRecord(record, on_monitor ? nullptr : source);
    record->number = number;
  }

  FetchScan s{client, record, line, source, FetchWord(line->get()), false, false};
  SkipChars(&s.cursor, 7);  // "FETCH (", then the first item
  while (s.cursor != nullptr && *s.cursor != '\0' && !s.finished && !s.abandon) {
    if (*s.cursor == ' ') {
      ++s.cursor;
      continue;
    }
    if (const FetchItem* item = ItemAt(s.cursor)) {
      RunItem(s, item->handler);
      continue;
    }
    if (*s.cursor == '{' && TrailingAhead(s) == s.cursor) {
      ReadToken(&s.cursor, s.line, s.source);  // a value of an item not known here
      continue;
    }
    ++s.cursor;
  }
  if (s.abandon) {
    DrainResponse(s);
    return 0;
  }
  if (client->fetch_complete_handler != nullptr) {
    client->fetch_complete_handler(record->number, record, record->items_present, client);
  }
  return 0;
}

}  // namespace wfimap
