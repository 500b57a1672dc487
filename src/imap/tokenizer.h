// The tokenizer that every response parser shares.
//
// A cursor is the address of a text pointer into the current line (a
// NUL-terminated text; lines never hold a NUL, the reader turns them into
// spaces); each call advances it past what it read. A null text pointer
// is the end of the response: every call then reads nothing.
//
// ReadToken reads one token after any spaces; the first character decides:
//   "     quoted string up to the closing quote; a backslash and the
//         character after it never end it. Result: the text between the
//         quotes, unescaped: \" stands for " and \\ for \ (a quoted "\\"
//         delimiter is one backslash); any other backslash is kept. A
//         quoted string inside a list's or section's text stays as sent,
//         so that the list's own tokens can be read from it.
//   (     parenthesised list up to the matching ")"; result: the text
//         between the outer parentheses. With a line holder and a source
//         the list is read across lines (list_token.h): every literal
//         announced inside it is read, so that the list ends at its real
//         closing parenthesis, and the text holds each literal in its
//         wire form, "{n}" CRLF and the n bytes.
//   [     bracketed section up to the matching "]", the same way; result:
//         the text between the brackets.
//   digit number up to the next space or the end.
//   N, n  NIL: three characters and the spaces after them; result null.
//   {     literal "{n}". Followed by CRLF and n bytes without a NUL within
//         the text (a literal inside a list's text, as above): result the
//         n bytes, the cursor moves past them and any spaces. Else, with
//         a line holder and a source: the n bytes are read with
//         ReadLiteral, the current line is replaced by the next line of
//         the response (read with the client's time-out) and the cursor
//         moves to its start; result: the literal's bytes (their count is
//         the result's length()). A literal that cannot be read ends the
//         response: line and cursor become null. Without a source: the
//         digits.
//   else  null; the cursor does not move.
// After a string, list, number or section the cursor moves past the
// closing character (when present) and any spaces. An unterminated string,
// list or section runs to the end of the line (of the last line a
// literal inside it led on to).
//
// Where this goes beyond a plain tokenizer, and why:
// - Inside a list or a section, quoted strings and the literals of a
//   list's text are stepped over whole, so a parenthesis or bracket within
//   one (a file name "a).txt" in a BODYSTRUCTURE, a subject in an attached
//   message's envelope) does not end the list early.
// - A literal's bytes are never read as lines: a message's text (the
//   8-bit subject of an attached message, which servers send as a literal
//   inside the BODYSTRUCTURE) could otherwise pass for server responses.
//   CRLF never occurs in a line, so "{n}" CRLF in a list's text can only
//   be a literal the list reader put there.
// - Nesting is bounded by kMaxTokenDepth: a deeper list or section is
//   refused ("Response nested too deeply." is logged when the source's
//   client is known) and the cursor moves to the end of the line (across
//   lines: after the literals inside the list have been read, to the end
//   of the line the list ends on, or onto a literal announcement that
//   ends that line), so the parsers that take lists apart recursively can
//   never be driven into a stack overflow.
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
constexpr char kNestedTooDeeplyMessage[] = "Response nested too deeply.";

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

// Past the bytes of the literal of a list's text at `brace` ("{n}" CRLF
// and n bytes, none of them a NUL), or null when there is none.
const char* PastInTextLiteral(const char* brace);

// Past the closing quote of the quoted string opened at `quote` (a
// backslash and the character after it never end it), or the end of the
// text when it is not closed.
const char* PastQuoted(const char* quote);

// The "{" of a literal announcement "{n}" that ends the text, or null.
const char* TrailingLiteral(const char* text);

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
