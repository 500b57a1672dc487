// The response tokenizer (see tokenizer.h).
#include "imap/tokenizer.h"

#include <cstring>

#include "imap/client_record.h"
#include "imap/line_reader.h"

namespace wfimap {

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The closing quote of the quoted string opened at p, or the end of the
// text when it is not closed.
const char* ClosingQuote(const char* p) {
  ++p;
  while (*p != '\0' && *p != '"') {
    p += (*p == '\\' && p[1] != '\0') ? 2 : 1;
  }
  return p;
}

const char* PastQuoted(const char* p) {
  const char* close = ClosingQuote(p);
  return *close != '\0' ? close + 1 : close;
}

// From p (on `open`) to its matching `close`, or to the end of the text;
// null when the nesting goes deeper than kMaxTokenDepth.
const char* MatchingClose(const char* p, char open, char close) {
  int depth = 1;
  ++p;
  while (*p != '\0') {
    if (*p == '"') {
      p = PastQuoted(p);
      continue;
    }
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
OwnedText TakeUpTo(const char** cursor, const char* from, const char* to, bool closed) {
  OwnedText text = OwnedText::Copy(from, static_cast<size_t>(to - from));
  const char* next = (closed && *to != '\0') ? to + 1 : to;
  SkipSpaces(&next);
  *cursor = next;
  return text;
}

OwnedText ReadLiteralToken(const char** cursor, const char* brace, OwnedText* line, LineReader* reader) {
  const char* close = std::strchr(brace, '}');
  if (close == nullptr) return OwnedText();
  uint64_t size = 0;
  if (!ParseLiteralSize(brace + 1, static_cast<size_t>(close - brace - 1), size)) return OwnedText();
  if (line == nullptr || reader == nullptr) return TakeUpTo(cursor, brace + 1, close, true);

  // The cursor points into the line that is about to be replaced.
  *cursor = nullptr;
  OwnedText literal = reader->ReadLiteral(size);
  line->reset();
  if (!literal) return OwnedText();
  const int timeout = reader->client != nullptr ? reader->client->timeout_seconds.load() : kDefaultTimeoutSeconds;
  *line = reader->ReadLine(timeout);
  *cursor = line->get();
  return literal;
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

OwnedText ReadWord(const char** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return OwnedText();
  SkipSpaces(cursor);
  const char* start = *cursor;
  if (*start == '\0') return OwnedText();
  const char* end = start + 1;
  while (*end != '\0' && *end != ' ') ++end;
  OwnedText word = OwnedText::Copy(start, static_cast<size_t>(end - start));
  *cursor = *end == ' ' ? end + 1 : end;
  return word;
}

OwnedText ReadToken(const char** cursor, OwnedText* line, LineReader* reader) {
  if (cursor == nullptr || *cursor == nullptr) return OwnedText();
  const char* p = *cursor;
  while (*p == ' ') ++p;
  switch (*p) {
    case '"':
      return TakeUpTo(cursor, p + 1, ClosingQuote(p), true);
    case '(':
    case '[': {
      const char open = *p;
      const char close_char = open == '(' ? ')' : ']';
      const char* close = MatchingClose(p, open, close_char);
      if (close == nullptr) {
        LogText(reader != nullptr ? reader->client : nullptr, "Response nested too deeply.");
        *cursor = p + std::strlen(p);
        return OwnedText();
      }
      return TakeUpTo(cursor, p + 1, close, true);
    }
    case '{':
      return ReadLiteralToken(cursor, p, line, reader);
    case 'N':
    case 'n':
      *cursor = p;
      SkipChars(cursor, 3);
      return OwnedText();
    default:
      break;
  }
  if (IsDigit(*p)) {
    const char* end = p;
    while (*end != '\0' && *end != ' ') ++end;
    return TakeUpTo(cursor, p, end, false);
  }
  return OwnedText();
}

uint32_t DecimalValue(const char* text, size_t max_digits) {
  if (text == nullptr) return 0;
  uint64_t value = 0;
  for (size_t i = 0; i < max_digits && IsDigit(text[i]); ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

bool StartsWithNoCase(const char* text, const char* prefix, size_t prefix_length) {
  for (size_t i = 0; i < prefix_length; ++i) {
    if (text[i] == '\0' || UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace wfimap
