// The MIME structure parser's result records: one MimeEntity per entity
// (the message first, then every part in depth-first order) and one
// MimeRecipient per To, CC or BCC address.
#pragma once

#include <cstdint>

#include "mime/heap_string.h"
#include "mime/temp_file.h"

namespace wfmime {

// Bits of MimeEntity::kind and ExtractedPart::kind.
enum EntityKind : uint32_t {
  kEntityPlain = 0x01,       // text/plain body text
  kEntityAttachment = 0x02,  // a text part disposed as "attachment" (and, later, any attachment)
  kEntityDecoded = 0x08,     // the content file is already decoded
  kEntityHtml = 0x10,        // text/html
  kEntityRichText = 0x20,    // text/rtf
  kEntityOtherText = 0x40,   // any other text subtype, or text without one
};

// Every string is null when the header or parameter was absent.
struct MimeEntity {
  HeapString content_id;    // "Content-ID" without its angle brackets
  HeapString boundary;      // multipart boundary parameter, raw
  HeapString content_type;  // type before the '/', case as written
  HeapString encoding;      // "Content-Transfer-Encoding", raw
  TempFile body_file;       // the body, copied into a scratch file; kept open
  uint32_t body_size = 0;   // byte size of the body file
  HeapString subtype;       // subtype after the '/'
  HeapString description;   // "Content-Description", cleaned and decoded
  HeapString disposition;   // disposition type of "Content-Disposition"
  HeapString charset;       // charset parameter, cleaned
  HeapString name;          // name parameter, cleaned and decoded
  HeapString filename;      // filename parameter, path removed, cleaned and decoded
  HeapString header_block;  // the raw header block, without the separator
  uint32_t kind = 0;        // EntityKind bits; 0 when not classified
};

enum RecipientType : int32_t { kRecipientTo = 1, kRecipientCc = 2, kRecipientBcc = 3 };

struct MimeRecipient {
  HeapString name;     // display name, cleaned and decoded; null when none
  HeapString address;  // address, cleaned
  int32_t type = kRecipientTo;
};

}  // namespace wfmime
