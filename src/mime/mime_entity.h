// The MIME structure parser's result records: one MimeEntity per entity
// (the message first, then every part in depth-first order) and one
// MimeRecipient per To, CC or BCC address.
#pragma once

#include <cstdint>

#include "base/byte_text.h"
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
  wfbase::ByteText content_id;    // "Content-ID" without its angle brackets
  wfbase::ByteText boundary;      // multipart boundary parameter, raw
  wfbase::ByteText content_type;  // type before the '/', case as written
  wfbase::ByteText encoding;      // "Content-Transfer-Encoding", raw
  TempFile body_file;             // the body, copied into a scratch file; kept open
  uint32_t body_size = 0;         // byte size of the body file
  wfbase::ByteText subtype;       // subtype after the '/'
  wfbase::ByteText description;   // "Content-Description", cleaned and decoded
  wfbase::ByteText disposition;   // disposition type of "Content-Disposition"
  wfbase::ByteText charset;       // charset parameter, cleaned
  wfbase::ByteText name;          // name parameter, cleaned and decoded
  wfbase::ByteText filename;      // filename parameter, path removed, cleaned, decoded
  wfbase::ByteText header_block;  // the raw header block, without the separator
  uint32_t kind = 0;              // EntityKind bits; 0 when not classified
};

enum RecipientType : int32_t { kRecipientTo = 1, kRecipientCc = 2, kRecipientBcc = 3 };

struct MimeRecipient {
  wfbase::ByteText name;     // display name, cleaned and decoded; null when none
  wfbase::ByteText address;  // address, cleaned
  int32_t type = kRecipientTo;
};

}  // namespace wfmime
