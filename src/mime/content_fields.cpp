// The content fields every entity keeps: type and its parameters,
// transfer encoding, description, id and disposition.
#include <cstring>

#include "mime/extended_parameters.h"
#include "mime/header_fields.h"
#include "mime/header_value.h"
#include "mime/mime_entity.h"
#include "mime/text_scan.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

char* SkipSpaces(char* p) {
  while (*p == ' ') ++p;
  return p;
}

// A parameter written after its "name=": the quoted text up to the next
// '"' (or the end), else all the rest of the value.
ByteText ParameterText(char* after_equals, bool skip_spaces_unquoted) {
  if (*after_equals == '"') return CopyUpTo(after_equals + 1, '"');
  if (skip_spaces_unquoted) after_equals = SkipSpaces(after_equals);
  return ByteText::Copy(after_equals);
}

// The name parameter. The match also finds the "name=" inside
// "filename=", and an unquoted name takes the rest of the value: both
// are how such headers have always been read.
void StoreNameParameter(MimeEntity& entity, char* value) {
  char* found = FindNoCase(value, "name=");
  if (found == nullptr) {
    // Only in the extended form ("name*=utf-8''..."): its decoded bytes.
    ByteText extended = ExtendedParameter(value, "name");
    if (!extended) return;
    entity.name = std::move(extended);
  } else {
    char* after = found + 5;
    if (*after == '\0') return;  // nothing follows: the name stays as it was
    entity.name = ParameterText(after, false);
  }
  CleanText(entity.name, kHeaderTrim);
}

// The charset runs to the end of the value; the cleaner takes off quotes
// and a trailing ';', not later parameters.
void StoreCharset(MimeEntity& entity, char* value) {
  char* found = FindNoCase(value, "charset=");
  if (found == nullptr) return;
  entity.charset = ByteText::Copy(SkipSpaces(found + 8));
  CleanText(entity.charset, kHeaderTrim);
}

// The boundary is stored exactly as found, never decoded (it has to match
// the delimiter lines byte for byte); only the extended form's escapes
// are undone, since they are how that form writes the bytes.
void StoreBoundary(MimeEntity& entity, char* value) {
  char* found = FindNoCase(value, "boundary");
  if (found == nullptr) return;
  char* p = found + 8;
  if (*p == '*') {
    // The extended form ("boundary*=us-ascii''..."), decoded.
    ByteText extended = ExtendedParameter(value, "boundary");
    if (extended) {
      entity.boundary = std::move(extended);
      return;
    }
  }
  bool quoted = false;
  // Spaces and quotes go; '=' goes only until a quote is seen, so a quoted
  // boundary may itself begin with '='.
  while (*p == ' ' || *p == '"' || (*p == '=' && !quoted)) {
    if (*p == '"') quoted = true;
    ++p;
  }
  entity.boundary = CopyUpTo(p, quoted ? '"' : ' ');
}

void StoreTypeAndSubtype(MimeEntity& entity, char* value) {
  ByteText head = CopyUpTo(value, ';');
  char* slash = FindChar(head.data(), '/');
  if (slash == nullptr) {
    entity.content_type = std::move(head);
    entity.subtype.reset();
    return;
  }
  ByteText type = ByteText::Copy(head.get(), static_cast<size_t>(slash - head.data()));
  entity.subtype = ByteText::Copy(slash + 1);
  entity.content_type = std::move(type);
}

}  // namespace

void StoreContentType(HeaderFieldTarget& target, char* value) {
  MimeEntity& entity = target.entity;
  StoreNameParameter(entity, value);
  StoreCharset(entity, value);
  StoreBoundary(entity, value);
  StoreTypeAndSubtype(entity, value);
}

void StoreTransferEncoding(HeaderFieldTarget& target, char* value) {
  target.entity.encoding = ByteText::Copy(value);  // raw, trailing spaces kept
}

void StoreDescription(HeaderFieldTarget& target, char* value) {
  target.entity.description = ByteText::Copy(value);
  CleanText(target.entity.description, kHeaderTrim);
}

void StoreContentId(HeaderFieldTarget& target, char* value) {
  target.entity.content_id = IdFromValue(value);
}

void StoreDisposition(HeaderFieldTarget& target, char* value) {
  MimeEntity& entity = target.entity;
  if (char* found = FindNoCase(value, "filename=")) {
    entity.filename = ParameterText(found + 9, true);
  } else if (ByteText extended = ExtendedParameter(value, "filename")) {
    entity.filename = std::move(extended);  // "filename*=utf-8''...", decoded
  }
  // A file name sent with a Windows path keeps only its last component.
  if (entity.filename) {
    if (const char* backslash = FindLastChar(entity.filename.get(), '\\')) {
      entity.filename = ByteText::Copy(backslash + 1);
    }
  }
  CleanText(entity.name, kHeaderTrim);
  CleanText(entity.filename, kHeaderTrim);
  entity.disposition = CopyUpTo(value, ';');
}

}  // namespace wfmime
