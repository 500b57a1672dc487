// Stepping through address text ("From", "Reply-To" and the recipient
// lists) with an eye on quoted strings, comments and angle brackets, and
// taking the comments out of an address.
//
// The characters that matter ('"', '(', ')', '<', '>', '\', ',', ':',
// ';') are looked at only where a character starts, so the trail byte of
// a double-byte character is never taken for one of them.
#pragma once

#include "base/byte_text.h"

namespace wfmime {

// Where a walk over address text stands before the next character.
struct AddressTextState {
  bool in_quotes = false;  // toggled by every '"' outside comments
  int comment_depth = 0;   // nested "( ... )"; a '\' in a comment quotes the next character
  bool in_brackets = false;  // after a '<' outside quotes and comments, until a '>'

  // Outside quoted strings and comments.
  bool Outside() const { return !in_quotes && comment_depth == 0; }
};

// Moves state over the character at p (not the terminator) and returns
// where the next one starts; a quoted pair in a comment is stepped over
// whole.
const char* StepAddressText(AddressTextState& state, const char* p);

// Removes every comment from text, in place: "ann@example.org (Ann
// Example)" keeps "ann@example.org ". Parentheses inside quotes are not
// comments; a comment left open runs to the end. Returns the comments'
// texts, quoted pairs unquoted, nested parentheses kept, joined by one
// space: null when none held any text. A null text is left alone.
// Throws std::bad_alloc.
wfbase::ByteText TakeComments(wfbase::ByteText& text);

}  // namespace wfmime
