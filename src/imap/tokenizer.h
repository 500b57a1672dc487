// The tokenizer that every response parser shares.
//
// A cursor is the address of a text pointer into the current line (a
// NUL-terminated text; lines never hold a NUL, the reader turns them into
// spaces); each call advances it past what it read. A null text pointer
// is the end of the response: every call then reads nothing.
//
// ReadToken reads one token after any spaces; the first character decides:
//   "     quoted string up to the closing quote; a backslash and the
//         character after it are kept as they stand and never end it.
//         Result: the text between the quotes.
//   (     parenthesised list up to the matching ")"; result: the text
//         between the outer parentheses.
//   [     bracketed section up to the matching "]"; result: the text
//         between the brackets.
//   digit number up to the next space or the end.
//   N, n  NIL: three characters and the spaces after them; result null.
//   {     literal "{n}". With a line holder and a source: the n bytes are
//         read with ReadLiteral, the current line is replaced by the next
//         line of the response (read with the client's time-out) and the
//         cursor moves to its start; result: the literal's bytes (their
//         count is the result's length()). A literal that cannot be read
//         ends the response: line and cursor become null. Without a
//         source: the digits.
//   else  null; the cursor does not move.
// After a string, list, number or section the cursor moves past the
// closing character (when present) and any spaces. An unterminated string,
// list or section runs to the end of the line.
//
// Where this goes beyond a plain tokenizer, and why:
// - Inside a list or a section, quoted strings are stepped over whole, so
//   a parenthesis or bracket within one (a file name "a).txt" in a
//   BODYSTRUCTURE) does not end the list early.
// - Nesting is bounded by kMaxTokenDepth: a deeper list or section is
//   refused ("Response nested too deeply." is logged when the source's
//   client is known) and the cursor moves to the end of the line, so the
//   parsers that take lists apart recursively can never be driven into a
//   stack overflow.
// - A literal's size is parsed once, with an overflow check
//   (ReadLiteralAnnouncement); ReadLiteral refuses sizes beyond its bound
//   without allocating.
//
// Every non-null result is a new text owned by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_text.h"

namespace wfimap {

class ByteSource;

constexpr int kMaxTokenDepth = 64;

wfbase::ByteText ReadToken(const char** cursor, wfbase::ByteText* line = nullptr, ByteSource* source = nullptr);

// What a "{" at `brace` announces. `size` is the value of the digits
// after the brace (0 without any; saturated at UINT64_MAX, so that
// ReadLiteral refuses an overlong number as too large). `close` is the
// "}" that directly follows at least one digit, or null when the text is
// no literal announcement ("{12x}", "{12", "{}").
struct LiteralAnnouncement {
  uint64_t size;
  const char* close;
};
LiteralAnnouncement ReadLiteralAnnouncement(const char* brace);

// ReadToken's "{" case for an announcement already read at *cursor (its
// `close` not null): the literal's bytes, or its digits without a source.
wfbase::ByteText ReadAnnouncedLiteral(const char** cursor, const LiteralAnnouncement& announcement,
                                      wfbase::ByteText* line, ByteSource* source);

// Parses the digits of a literal size ("123" of "{123}"). Saturates at
// UINT64_MAX instead of wrapping. False when the text holds no digit or
// anything but digits.
bool ParseLiteralSize(const char* digits, size_t length, uint64_t& size_out);

// Skips spaces, then takes at least one character and everything up to
// the next space; the cursor moves past that one space. Null at the end.
wfbase::ByteText ReadWord(const char** cursor);

// Moves `count` characters on (never past the end), then past spaces.
void SkipChars(const char** cursor, size_t count);
void SkipSpaces(const char** cursor);

// The value of the decimal digits at the start of text (at most
// max_digits of them); 0 without digits; saturates at UINT32_MAX.
uint32_t DecimalValue(const char* text, size_t max_digits = static_cast<size_t>(-1));

// ASCII case-insensitive: does text start with the prefix?
bool StartsWithNoCase(const char* text, const char* prefix, size_t prefix_length);

}  // namespace wfimap
