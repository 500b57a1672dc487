/*
 * The searches share one forward walk with platform::NextChar that ends at the NUL, so looking for
 * '\0' gives null.
 */
#include "mime/text_scan.h"

#include "platform/codepage.h"

namespace wfmime {

bool EqualsNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (;; ++a, ++b) {
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
    // The bytes match here, so a NUL ends both texts; "ab" against "abc" already differed at NUL
    // and 'c'.
    if (*a == '\0') return true;
  }
}

const char* FindChar(const char* text, char c) {
  for (const char* p = text; *p != '\0'; p = platform::NextChar(p)) {
    if (*p == c) return p;
  }
  return nullptr;
}

char* FindChar(char* text, char c) {
  return const_cast<char*>(FindChar(static_cast<const char*>(text), c));
}

const char* FindLastChar(const char* text, char c) {
  const char* found = nullptr;
  for (const char* p = text; *p != '\0'; p = platform::NextChar(p)) {
    // Characters are stepped forward only, so the walk goes on and a later match replaces this
    // one.
    if (*p == c) found = p;
  }
  return found;
}

const char* FindNoCase(const char* text, const char* pattern) {
  for (const char* p = text; *p != '\0'; p = platform::NextChar(p)) {
    // A text that runs out mismatches at its NUL, so p[i] stays within it; an empty pattern
    // matches at once, except in empty text.
    size_t i = 0;
    while (pattern[i] != '\0' && AsciiLower(p[i]) == AsciiLower(pattern[i])) ++i;
    if (pattern[i] == '\0') return p;
  }
  return nullptr;
}

char* FindNoCase(char* text, const char* pattern) {
  return const_cast<char*>(FindNoCase(static_cast<const char*>(text), pattern));
}

const char* LastCharStart(const char* text) {
  const char* last = text;
  for (const char* p = text; *p != '\0'; p = platform::NextChar(p)) last = p;
  return last;
}

}  // namespace wfmime
