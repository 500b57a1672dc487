/*
 * Walks address text one character at a time and separates an address from its comments.
 * StepAddressText holds the rules for quotes, nesting and brackets, and keeps its position in the
 * caller's state. TakeComments compares the comment depth before and after each step to decide
 * whether a character is kept, collected or dropped.
 */
#include "mime/address_text.h"

#include <cstring>
#include <string>

#include "platform/codepage.h"

namespace wfmime {

using wfbase::ByteText;

const char* StepAddressText(AddressTextState& state, const char* p) {
  const char* next = platform::NextChar(p);
  const char c = *p;
  if (state.comment_depth > 0) {
    // Returning here keeps an escaped parenthesis out of the depth count.
    if (c == '\\' && *next != '\0') return platform::NextChar(next);
    if (c == '(') ++state.comment_depth;
    if (c == ')') --state.comment_depth;
    return next;
  }
  if (c == '"') {
    state.in_quotes = !state.in_quotes;
  } else if (!state.in_quotes) {
    if (c == '(') state.comment_depth = 1;
    if (c == '<') state.in_brackets = true;
    if (c == '>') state.in_brackets = false;
  }
  return next;
}

ByteText TakeComments(ByteText& text) {
  if (!text) return ByteText();
  std::string comments;
  std::string comment;
  // Whatever the comment held: a comment of nothing but blanks names
  // nobody.
  auto finish = [&comments, &comment]() {
    if (comment.find_first_not_of(" \t") != std::string::npos) {
      if (!comments.empty()) comments += ' ';
      comments += comment;
    }
    comment.clear();
  };
  AddressTextState state;
  char* write = text.data();
  const char* p = text.get();
  while (*p != '\0') {
    const bool was_in_comment = state.comment_depth > 0;
    const char* next = StepAddressText(state, p);
    // The outermost "(" matches none of these branches and is dropped; a nested one lands in the
    // last branch and is kept.
    if (!was_in_comment && state.comment_depth == 0) {
      // The text kept only ever moves towards the front.
      const size_t n = static_cast<size_t>(next - p);
      std::memmove(write, p, n);
      write += n;
    } else if (was_in_comment && state.comment_depth == 0) {
      finish();  // its closing ')'
    } else if (was_in_comment) {
      // For "\)" the step is two bytes long, and only ")" is collected.
      const char* from = (*p == '\\' && next - p > 1) ? p + 1 : p;  // a quoted pair
      comment.append(from, static_cast<size_t>(next - from));
    }
    p = next;
  }
  // A comment still open at the end has had no closing step to store it.
  if (state.comment_depth > 0) finish();
  *write = '\0';
  text.ShrinkToTerminator();
  if (comments.empty()) return ByteText();
  return ByteText::Copy(comments.data(), comments.size());
}

}  // namespace wfmime
