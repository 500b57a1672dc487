// The FETCH response parser: every untagged FETCH response, answering the
// engine's own FETCH or sent unasked, is parsed into the client's current
// EnvelopeRecord and then handed to the fetch-complete handler. Responses
// the monitor thread reads go into a record of the monitor's own, so the
// record ImapFetch handed to the owner changes only with the owner's own
// commands.
//
// ParseFetch(client, line, length, source) gets the response's first line
// in `line`; literals inside the response are read through `source`, and
// the lines that follow them replace the current line in `line`, so that
// when it returns the whole response has been consumed. The message
// number is the number before "FETCH"; a response for another number than
// the record's clears the record first, so the items of several responses
// for one message accumulate. The items, tried in this order at each
// position as ASCII case-insensitive prefixes (so the longer names come
// before the shorter ones they start with):
//   UID, FLAGS, INTERNALDATE, ENVELOPE, RFC822.SIZE, RFC822.HEADER,
//   RFC822.TEXT, RFC822, BODY[section], BODYSTRUCTURE, BODY
// Anything else is stepped over character by character.
//
// Where this goes beyond the plain item list, and why:
// - A literal that belongs to no known item (BINARY[1] {n}, an extension)
//   is still read and dropped, and so is the origin of a partial
//   BODY[section]<origin>: a literal left unread would be taken for the
//   next lines of the stream, and a line in it that starts with the tag
//   for the command's completion.
// - Item values may come as quoted strings or NIL as well as literals.
// - Lists (BODYSTRUCTURE, BODY, FLAGS, a section) are read across lines:
//   a literal inside one (an attached message's subject) is read as a
//   literal, and the list ends at its real closing parenthesis
//   (list_token.h).
// - After every item, whatever the item made of the text (an address list
//   with a NIL inside it, a literal where digits belong), a literal
//   announcement that ends the line is still read as a literal, never
//   left for the line reader: its bytes are message text anyone can write.
//
// - The RFC822 bit is set only when the message was read: a literal that
//   was refused (too large, "{-1}") or could not be read leaves the bit as
//   it was and the message null, so no owner takes a missing message for
//   an empty one.
//
// Returns 0, or 5 when the line or the source is missing. A fault while
// the ENVELOPE is read is caught ("There was a failure parsing an
// ENVELOPE.\r\n" is logged) and abandons the response: the fetch-complete
// handler is not called, the fields read so far stay. A literal that
// cannot be read leaves its field null and ends the response (the source
// has given the connection up).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_text.h"

struct EnvelopeRecord;
struct ImapClient;

namespace wfimap {

class ByteSource;

int ParseFetch(ImapClient* client, wfbase::ByteText* line, size_t length, ByteSource* source);

// The MessageFlag bits of a flag list's text: \Seen, \Deleted, \Flagged,
// \Answered, \Recent, \Draft in any case; other flags and keywords are
// ignored. Stops at a ")".
void ParseFlagList(const char* text, uint32_t* flags_out);

// Frees everything the record holds and sets every field to zero (done at
// the start of each FETCH command, and when a response for another message
// arrives).
void ClearEnvelopeRecord(EnvelopeRecord* record);

// ClearEnvelopeRecord, with the allocations of the record's literals
// (message, header, text, section content) offered to `source` for its
// next literals (ByteSource::OfferReusable) instead of freed.
void RecycleEnvelopeRecord(EnvelopeRecord* record, ByteSource* source);

}  // namespace wfimap
