// DecodeHeaderValue's cleaning modes, UnfoldValue, DecodeHeaderString.
#include "mime/header_value.h"

#include <cstring>
#include <memory>
#include <new>

#include "mime/mime_parser.h"

namespace wfmime {

namespace {

// All of these are below 0x40, so no trail byte of a double-byte character
// can be taken for one, at either end of the value.
bool IsTrimmed(char c) {
  switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '"':
    case ',': case ';': case '<': case '>': case '\'':
      return true;
    default:
      return false;
  }
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims in place; returns the new length.
size_t TrimValue(char* value, size_t len) {
  size_t lead = 0;
  while (lead < len && IsTrimmed(value[lead])) ++lead;
  if (lead > 0) {
    std::memmove(value, value + lead, len - lead + 1);
    len -= lead;
  }
  if (len <= 1) return len;
  while (len >= 2 && IsTrimmed(value[len - 1])) --len;
  value[len] = '\0';
  return len;
}

size_t StripLineBreaks(char* value, size_t len) {
  size_t lead = 0;
  while (lead < len && IsLineBreak(value[lead])) {
    ++lead;
    while (lead < len && IsBlank(value[lead])) ++lead;
  }
  if (lead > 0) {
    std::memmove(value, value + lead, len - lead + 1);
    len -= lead;
  }
  if (len <= 1) return len;
  while (len >= 2 && IsLineBreak(value[len - 1])) --len;
  value[len] = '\0';
  return len;
}

}  // namespace

int DecodeHeaderValue(char* value, HeaderDecodeMode mode) {
  if (value == nullptr || value[0] == '\0') return kHeaderValueEmpty;
  size_t len = std::strlen(value);
  if (mode == kHeaderTrim) {
    len = TrimValue(value, len);
    if (len <= 1) return kHeaderValueCleaned;
  } else if (mode == kHeaderStripLineBreaks) {
    len = StripLineBreaks(value, len);
    if (len <= 1) return kHeaderValueCleaned;
  }
  DecodeEncodedWords(value, len);
  return kHeaderValueCleaned;
}

int DecodeHeaderString(char** value, HeaderDecodeMode mode) {
  try {
    // Made for the call, as every header-string decode gets its own
    // context; it costs no system call (the sector size is asked once).
    std::unique_ptr<MimeParser> parser = std::make_unique<MimeParser>();
    return DecodeHeaderValue(value != nullptr ? *value : nullptr, mode);
  } catch (...) {
    // Nothing may cross into the engine; a parser that cannot be made
    // answers as an empty value does.
    return kHeaderValueEmpty;
  }
}

void UnfoldValue(char* value) {
  if (value == nullptr) return;
  char* w = value;
  const char* r = value;
  while (*r != '\0') {
    if (IsLineBreak(*r)) {
      while (IsLineBreak(*r)) ++r;
      while (IsBlank(*r) || IsLineBreak(*r)) ++r;
      continue;
    }
    *w++ = *r++;
  }
  *w = '\0';
}

}  // namespace wfmime
