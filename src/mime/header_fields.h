// The actions of the recognised header fields. Each gets the field's
// value, a writable NUL-terminated copy it may change, and may throw
// std::bad_alloc or CDynamicArrayException (the walk abandons the line).
#pragma once

#include "base/byte_text.h"
#include "mime/header_value.h"

namespace wfmime {

class MimeParser;
struct MimeEntity;

struct HeaderFieldTarget {
  MimeParser& parser;
  MimeEntity& entity;
};

// Message-level fields (message_fields.cpp, recipient_list.cpp).
void StoreMessageId(HeaderFieldTarget& target, char* value);
void StoreDate(HeaderFieldTarget& target, char* value);
void StoreFrom(HeaderFieldTarget& target, char* value);
void StoreReplyTo(HeaderFieldTarget& target, char* value);
void StoreToRecipients(HeaderFieldTarget& target, char* value);
void StoreCcRecipients(HeaderFieldTarget& target, char* value);
void StoreBccRecipients(HeaderFieldTarget& target, char* value);
void StoreSubject(HeaderFieldTarget& target, char* value);
void StorePriority(HeaderFieldTarget& target, char* value);

// Content fields of every entity (content_fields.cpp).
void StoreContentType(HeaderFieldTarget& target, char* value);
void StoreTransferEncoding(HeaderFieldTarget& target, char* value);
void StoreDescription(HeaderFieldTarget& target, char* value);
void StoreContentId(HeaderFieldTarget& target, char* value);
void StoreDisposition(HeaderFieldTarget& target, char* value);

// The id of a "Message-ID" or "Content-ID" value, trailing spaces and tabs
// taken off first: the text after the first '<' without its last
// character (normally the '>'), else the whole value.
wfbase::ByteText IdFromValue(const char* value);

// The text from start up to the first stop character (or the end), as a
// new string; at_least_one takes one character even when stop is first
// (and there is one).
wfbase::ByteText CopyUpTo(const char* start, char stop, bool at_least_one = false);

// DecodeHeaderValue and UnfoldValue on a stored text. Both edit the text
// in place and only shorten it; afterwards its length is where its
// terminator now stands. A null text is left alone.
void CleanText(wfbase::ByteText& text, HeaderDecodeMode mode);
void UnfoldText(wfbase::ByteText& text);

}  // namespace wfmime
