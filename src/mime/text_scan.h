// Stepping through header text by characters of the ANSI code page, so
// that a multi-byte character is never split, and ASCII-case-insensitive
// comparison for names and keywords.
//
// Bytes below 0x40 are never the trail byte of a double-byte character in
// any ANSI code page, so a search for one of those (CR, LF, space, '"',
// ',', ';', ':', '<', '>', '=', '?', '/') may go byte by byte; a search
// for a letter or a '\' (0x5C, a trail byte in code page 932) must step
// by characters.
#pragma once

#include <cstddef>

namespace wfmime {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Whole texts, ASCII case ignored. Null equals nothing.
bool EqualsNoCase(const char* a, const char* b);

// The first character of text equal to c, or null.
const char* FindChar(const char* text, char c);
char* FindChar(char* text, char c);
// The last character of text equal to c, or null.
const char* FindLastChar(const char* text, char c);
// The first place where pattern (ASCII) starts, ASCII case ignored, or
// null; only character starts are tried.
const char* FindNoCase(const char* text, const char* pattern);
char* FindNoCase(char* text, const char* pattern);
// The start of the last character of text (text itself when it is empty).
const char* LastCharStart(const char* text);

}  // namespace wfmime
