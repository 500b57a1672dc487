// ENVELOPE address lists: "((name route mailbox host)(...))" or NIL.
#pragma once

#include <cstddef>
#include <memory>

#include "base/byte_text.h"

struct AddressRecord;
struct ImapClient;

namespace wfimap {

class ByteSource;

// A list longer than this keeps its first addresses; the rest is read
// (the stream stays in step) and dropped, so no response can grow a list
// without end.
constexpr size_t kMaxAddressesPerList = 10000;

// Reads one address list at the cursor (literal-capable: `line` and the
// cursor may move on to later lines of the response). The personal name
// and the source route are decoded (RFC 2047, line breaks stripped).
// Returns the first address, or null for NIL or an empty list. A fault
// while one address is read is caught ("There was an error parsing and
// IMAP Adress Strucuture.\r\n" is logged) and that address is left out.
std::unique_ptr<AddressRecord> ParseAddressList(ImapClient* client, const char** cursor, wfbase::ByteText* line,
                                                ByteSource* source);

// RFC 2047 decoding of an envelope text in place, line breaks stripped at
// both ends (the header-string decoding of the MIME code).
void DecodeEnvelopeText(wfbase::ByteText& text);

}  // namespace wfimap
