// ReadToken's list and section case with a line holder and a source: a
// parenthesised list (or bracketed section) read across as many lines as
// it spans.
//
// IMAP sends a literal as "{n}" at the end of a line, its n bytes, then the
// rest of the response on the next line. Servers put literals inside lists
// (an attached message's 8-bit subject inside a BODYSTRUCTURE), so a list
// ends only at its matching closing character, which may lie lines later.
// The scan steps over quoted strings whole; every "{n}" that ends a line
// while the list is open is read with ReadLiteral, and the next line is
// read with the client's time-out. No byte of a literal is ever taken for
// a line.
//
// The result is the text between the outer characters with each literal
// in its wire form: "{n}", CRLF, the n bytes (every NUL a space, as in
// lines, so that the text stays a NUL-terminated text of n bytes). The
// inner ReadToken calls of the structure and envelope parsers read that
// form as the literal's bytes (tokenizer.h).
//
// Limits: nesting beyond kMaxTokenDepth, or a text beyond kMaxListTextLength
// (the line bound: one list never holds more than the longest line would),
// refuses the list (null, "Response nested too deeply." or "List too
// long." logged), but only after its literals have been read, so the
// stream stays in step. A literal or line that cannot be read ends the
// response: line and cursor become null, the result is null.
#pragma once

#include "base/byte_text.h"
#include "imap/byte_source.h"

namespace wfimap {

constexpr size_t kMaxListTextLength = kMaxLineLength;
constexpr char kListTooLongMessage[] = "List too long.";

// `open` is the "(" or "[" at or after *cursor in the current line.
wfbase::ByteText ReadListAcrossLines(const char** cursor, const char* open, wfbase::ByteText* line,
                                     ByteSource* source);

}  // namespace wfimap
