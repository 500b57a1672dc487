// The response tokenizer (see tokenizer.h).
#include "imap/tokenizer.h"

#include <cstring>

#include "imap/byte_source.h"
#include "imap/client_record.h"
#include "imap/list_token.h"

namespace wfimap {

using wfbase::ByteText;

namespace {

// Bytes outside 'a' to 'z' come back unchanged whatever the locale, so 8-bit characters match only
// themselves.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The closing quote of the quoted string opened at p, or the end of the
// text when it is not closed.
const char* ClosingQuote(const char* p) {
  ++p;
  while (*p != '\0' && *p != '"') {
    // The step of two needs a character after the backslash. A backslash that ends the text is one
    // step, so p cannot pass the terminator.
    p += (*p == '\\' && p[1] != '\0') ? 2 : 1;
  }
  return p;
}

// From p (on `open`) to its matching `close`, or to the end of the text;
// null when the nesting goes deeper than kMaxTokenDepth.
const char* MatchingClose(const char* p, char open, char close) {
  // The caller's `open` at p counts as level 1: "(a (b) c)" goes 1, 2, 1, 0 and returns the last
  // parenthesis.
  int depth = 1;
  ++p;
  while (*p != '\0') {
    if (*p == '"') {
      p = PastQuoted(p);
      continue;
    }
    if (*p == '{') {
      // A brace without a complete literal behind it is an ordinary character and falls through to
      // the checks below.
      if (const char* past = PastInTextLiteral(p)) {
        p = past;
        continue;
      }
    }
    // Only the pair asked for is counted, so a "[" inside a parenthesised list changes nothing.
    // With the limit at 64, the 65th open level returns null.
    if (*p == open) {
      if (++depth > kMaxTokenDepth) return nullptr;
    } else if (*p == close) {
      if (--depth == 0) return p;
    }
    ++p;
  }
  return p;
}

// The text [from, to) as a new text; the cursor moves past `to`'s closing
// character when there is one, and past spaces.
ByteText TakeUpTo(const char** cursor, const char* from, const char* to, bool closed) {
  ByteText text = ByteText::TryCopy(from, static_cast<size_t>(to - from));
  // `closed` is false when `to` is already the first character not read; after a literal, adding
  // one would lose a character of what follows.
  const char* next = (closed && *to != '\0') ? to + 1 : to;
  SkipSpaces(&next);
  *cursor = next;
  return text;
}

// The quoted string opened at `quote` as its value: the text between the
// quotes with each \" and \\ standing for the character it escapes. Any
// other backslash is kept as it stands.
ByteText TakeQuoted(const char** cursor, const char* quote) {
  const char* close = ClosingQuote(quote);
  ByteText text = TakeUpTo(cursor, quote + 1, close, true);
  if (!text) return text;
  char* out = text.data();
  // The value never grows, so out stays at or behind in and the copy can be rewritten in place:
  // a\"b, four characters, becomes a"b, three. The line itself keeps its wire form.
  for (const char* in = text.get(); *in != '\0'; ++in) {
    if (*in == '\\' && (in[1] == '"' || in[1] == '\\')) ++in;
    *out++ = *in;
  }
  *out = '\0';
  text.ShrinkToTerminator();
  return text;
}

}  // namespace

void SkipSpaces(const char** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return;
  const char* p = *cursor;
  while (*p == ' ') ++p;
  *cursor = p;
}

void SkipChars(const char** cursor, size_t count) {
  if (cursor == nullptr || *cursor == nullptr) return;
  const char* p = *cursor;
  while (count > 0 && *p != '\0') {
    ++p;
    --count;
  }
  *cursor = p;
  SkipSpaces(cursor);
}

ByteText ReadWord(const char** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return ByteText();
  SkipSpaces(cursor);
  const char* start = *cursor;
  // Only spaces were left; the cursor has already moved past them.
  if (*start == '\0') return ByteText();
  const char* end = start + 1;
  while (*end != '\0' && *end != ' ') ++end;
  ByteText word = ByteText::TryCopy(start, static_cast<size_t>(end - start));
  *cursor = *end == ' ' ? end + 1 : end;
  return word;
}

const char* PastQuoted(const char* quote) {
  const char* close = ClosingQuote(quote);
  return *close != '\0' ? close + 1 : close;
}

ByteText ReadToken(const char** cursor, ByteText* line, ByteSource* source) {
  if (cursor == nullptr || *cursor == nullptr) return ByteText();
  // p runs ahead alone, so a case that reads nothing leaves the cursor where it was, spaces
  // included.
  const char* p = *cursor;
  while (*p == ' ') ++p;
  switch (*p) {
    case '"':
      return TakeQuoted(cursor, p);
    case '(':
    case '[': {
      // Without both of them no further line can be fetched, and the list is taken from the text
      // at hand.
      if (line != nullptr && source != nullptr) return ReadListAcrossLines(cursor, p, line, source);
      const char open = *p;
      const char close_char = open == '(' ? ')' : ']';
      const char* close = MatchingClose(p, open, close_char);
      if (close == nullptr) {
        LogText(source != nullptr ? source->client() : nullptr, kNestedTooDeeplyMessage);
        *cursor = p + std::strlen(p);
        return ByteText();
      }
      return TakeUpTo(cursor, p + 1, close, true);
    }
    case '{': {
      // This has to come first: the announcement check below accepts the same "{n}" and would go
      // to the source for bytes that are already here.
      if (const char* past = PastInTextLiteral(p)) {
        // The 3 covers "}", CR and LF, which PastInTextLiteral has checked. In "{3}\r\na)b x" the
        // bytes start at offset 5 and end before 8; the result is "a)b" and the cursor stands on
        // "x".
        const char* bytes = std::strchr(p, '}') + 3;
        return TakeUpTo(cursor, bytes, past, false);
      }
      const LiteralAnnouncement announcement = ReadLiteralAnnouncement(p);
      if (announcement.close == nullptr) return ByteText();
      return ReadAnnouncedLiteral(cursor, announcement, line, source);
    }
    case 'N':
    case 'n':
      *cursor = p;
      SkipChars(cursor, 3);
      return ByteText();
    default:
      break;
  }
  if (IsDigit(*p)) {
    const char* end = p;
    while (*end != '\0' && *end != ' ') ++end;
    return TakeUpTo(cursor, p, end, false);
  }
  return ByteText();
}

bool ParseLiteralSize(const char* digits, size_t length, uint64_t& size_out) {
  if (digits == nullptr || length == 0) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (!IsDigit(digits[i])) return false;
    const unsigned digit = static_cast<unsigned>(digits[i] - '0');
    // Tests for overflow before multiplying. With value 1844674407370955161 a digit 5 still fits
    // and gives exactly UINT64_MAX, while a 6 saturates. Once saturated, the value stays there,
    // but later characters are still checked for being digits.
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  size_out = value;
  return true;
}

LiteralAnnouncement ReadLiteralAnnouncement(const char* brace) {
  const char* end = brace + 1;
  while (IsDigit(*end)) ++end;
  LiteralAnnouncement announcement{0, nullptr};
  const size_t digits = static_cast<size_t>(end - brace - 1);
  // "{12x}" leaves size 12 with a null close, so callers have to test `close`, not `size`.
  if (ParseLiteralSize(brace + 1, digits, announcement.size) && *end == '}') announcement.close = end;
  return announcement;
}

ByteText ReadAnnouncedLiteral(const char** cursor, const LiteralAnnouncement& announcement, ByteText* line,
                              ByteSource* source) {
  const char* brace = *cursor;
  while (*brace == ' ') ++brace;
  if (line == nullptr || source == nullptr) return TakeUpTo(cursor, brace + 1, announcement.close, true);

  // The cursor points into the line that is about to be replaced.
  *cursor = nullptr;
  // From here on only the announcement's size may be used: its `close` points into the line that
  // is dropped next. The literal is read before the next line because its bytes come first in the
  // stream.
  ByteText literal = source->ReadLiteral(announcement.size);
  // Done before the failure check, so that a failed literal leaves line and cursor both null.
  line->reset();
  if (!literal) return ByteText();
  *line = source->ReadLine(source->TimeoutSeconds());
  *cursor = line->get();
  return literal;
}

const char* PastInTextLiteral(const char* brace) {
  const LiteralAnnouncement announcement = ReadLiteralAnnouncement(brace);
  // The tests run left to right, so close[2] is not read when close[1] is the terminator.
  if (announcement.close == nullptr || announcement.close[1] != '\r' || announcement.close[2] != '\n') return nullptr;
  const char* bytes = announcement.close + 3;
  // Where size_t is narrower than 64 bits, the cast below would cut the size down to a wrong,
  // smaller one.
  if (announcement.size > SIZE_MAX) return nullptr;
  const size_t size = static_cast<size_t>(announcement.size);
  // A NUL before the end: the text is shorter than the size it announces.
  return std::memchr(bytes, '\0', size) == nullptr ? bytes + size : nullptr;
}

const char* TrailingLiteral(const char* text) {
  if (text == nullptr) return nullptr;
  const char* end = text + std::strlen(text);
  if (end == text || end[-1] != '}') return nullptr;
  const char* p = end - 1;
  while (p > text && IsDigit(p[-1])) --p;
  // Refuses "{}" (no digit), digits that reach back to the start of the text, and digits with
  // something other than "{" before them.
  if (p == end - 1 || p == text || p[-1] != '{') return nullptr;
  return p - 1;
}

uint32_t DecimalValue(const char* text, size_t max_digits) {
  if (text == nullptr) return 0;
  uint64_t value = 0;
  for (size_t i = 0; i < max_digits && IsDigit(text[i]); ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checked after each digit, so value is at most UINT32_MAX before the next multiplication and
    // the 64-bit sum cannot wrap.
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

bool StartsWithNoCase(const char* text, const char* prefix, size_t prefix_length) {
  for (size_t i = 0; i < prefix_length; ++i) {
    // The terminator test ends the comparison inside a text shorter than the prefix.
    if (text[i] == '\0' || UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace wfimap
