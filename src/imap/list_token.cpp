// Lists read across lines (see list_token.h).
#include "imap/list_token.h"

#include <cstring>
#include <new>
#include <string>

#include "imap/client_record.h"
#include "imap/tokenizer.h"

namespace wfimap {

using wfbase::ByteText;

namespace {

// The text of the list being read, up to its bound; once refused it only
// counts, so that reading goes on in step without growing.
class ListText {
 public:
  void Append(const char* bytes, size_t length) {
    if (refused_) return;
    if (length > kMaxListTextLength - text_.size()) {
      refused_ = true;
      text_.clear();
      return;
    }
    try {
      text_.append(bytes, length);
    } catch (const std::bad_alloc&) {
      refused_ = true;
      text_.clear();
    }
  }
  bool refused() const { return refused_; }
  ByteText Take() const { return refused_ ? ByteText() : ByteText::TryCopy(text_.data(), text_.size()); }

 private:
  std::string text_;
  bool refused_ = false;
};

// Where the cursor goes when the list is refused: the end of the line, or
// the literal announcement that ends it (which belongs to what follows
// the list and is still to be read).
const char* RefusedCursor(const char* from) {
  const char* trailing = TrailingLiteral(from);
  return trailing != nullptr ? trailing : from + std::strlen(from);
}

}  // namespace

ByteText ReadListAcrossLines(const char** cursor, const char* open, ByteText* line, ByteSource* source) {
  const char open_char = *open;
  const char close_char = open_char == '(' ? ')' : ']';
  ListText text;
  bool too_deep = false;
  int depth = 1;
  const char* segment = open + 1;  // the part of this line not yet in the text
  const char* p = segment;
  const char* brace = nullptr;  // the announcement that ends this line, reached outside quotes
  const char* line_brace = TrailingLiteral(segment);
  for (;;) {
    if (*p == '\0') {
      if (brace == nullptr) {
        // Unterminated: the list runs to the end of the line.
        text.Append(segment, static_cast<size_t>(p - segment));
        *cursor = p;
        break;
      }
      const LiteralAnnouncement announcement = ReadLiteralAnnouncement(brace);
      text.Append(segment, static_cast<size_t>(announcement.close + 1 - segment));
      text.Append("\r\n", 2);
      *cursor = nullptr;
      ByteText literal = source->ReadLiteral(announcement.size);
      if (!literal) {
        line->reset();
        return ByteText();
      }
      SpacesForNuls(literal.data(), literal.length());
      text.Append(literal.get(), literal.length());
      literal.reset();
      *line = source->ReadLine(source->TimeoutSeconds());
      if (!*line) return ByteText();
      segment = line->get();
      p = segment;
      brace = nullptr;
      line_brace = TrailingLiteral(segment);
      continue;
    }
    if (*p == '"') {
      p = PastQuoted(p);
      continue;
    }
    if (p == line_brace) {
      // The literal announcement that ends the line: read at its end.
      brace = p;
      p += std::strlen(p);
      continue;
    }
    if (*p == open_char) {
      if (++depth > kMaxTokenDepth) too_deep = true;
    } else if (*p == close_char && --depth == 0) {
      text.Append(segment, static_cast<size_t>(p - segment));
      const char* next = p + 1;
      SkipSpaces(&next);
      *cursor = next;
      break;
    }
    ++p;
  }
  if (too_deep) {
    LogText(source->client(), kNestedTooDeeplyMessage);
    *cursor = RefusedCursor(*cursor);
    return ByteText();
  }
  if (text.refused()) {
    LogText(source->client(), kListTooLongMessage);
    return ByteText();
  }
  return text.Take();
}

}  // namespace wfimap
