// The extraction result: one ExtractedMessage per message, with one
// ExtractedPart per MIME part the client sees and one ExtractedRecipient
// per To, Cc or Bcc address. The message object, the HTML parts directory
// and DecodePart consume it; freeing it deletes the parts' content files.
//
// Every text field is an owned NUL-terminated byte string, null when
// absent.
#pragma once

#include <cstdint>
#include <memory>

#include "base/byte_text.h"
#include "mime/record_list.h"
#include "mime/temp_file.h"

namespace wfmime {

struct ExtractedPart {
  uint32_t size = 0;  // bytes in the content file; DecodePart sets the decoded size
  uint32_t kind = 0;  // EntityKind bits
  std::unique_ptr<TempFile> content;  // owns the content file; no handle stays open
  // The content file's path: it lives in the holder, so it is read through
  // the holder and can never point at a replaced one. "" when none.
  const char* content_path() const { return content ? content->path() : ""; }
  wfbase::ByteText content_id;
  wfbase::ByteText media_type;         // the type word of Content-Type
  wfbase::ByteText subtype;
  wfbase::ByteText transfer_encoding;  // as written in the message
  wfbase::ByteText description;
  wfbase::ByteText disposition;
  wfbase::ByteText charset;
  wfbase::ByteText name;               // name parameter, or the derived name
  wfbase::ByteText file_name;          // filename parameter, or the derived name
  wfbase::ByteText headers;            // the part's header block
  ExtractedPart* next = nullptr;      // list links, kept by RecordList
  ExtractedPart* previous = nullptr;
};

struct ExtractedRecipient {
  wfbase::ByteText name;
  wfbase::ByteText address;
  int32_t type = 1;  // 1 To, 2 Cc, 3 Bcc
  ExtractedRecipient* next = nullptr;
  ExtractedRecipient* previous = nullptr;
};

struct ExtractedMessage {
  uint32_t size = 0;  // bytes of the message text
  wfbase::ByteText subject;
  wfbase::ByteText date;
  wfbase::ByteText priority;
  wfbase::ByteText reply_to_name;
  wfbase::ByteText reply_to_address;
  wfbase::ByteText content_type;       // media type of the root entity
  wfbase::ByteText content_subtype;
  wfbase::ByteText transfer_encoding;
  wfbase::ByteText message_id;
  wfbase::ByteText from_name;
  wfbase::ByteText from_address;
  wfbase::ByteText headers;            // the message's header block
  wfbase::ByteText body_text;          // only for a single-part body read directly
  RecordList<ExtractedPart> parts;            // in entity order
  RecordList<ExtractedRecipient> recipients;  // in the parser's order

  // Frees every field, part (with its content file) and recipient.
  void Reset();
};

}  // namespace wfmime
