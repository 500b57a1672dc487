// The RFC 2047 pass of DecodeHeaderValue: "=?charset?B?text?=" and
// "=?charset?Q?text?=" words replaced by their bytes.
//
// One pass with a read and a write position: the write position never
// passes the read position (a word's bytes are fewer than its text), so
// the value is rewritten in place in linear time however many words it
// holds. '=' and '?' are below 0x40 and can be searched byte by byte.
#include <algorithm>
#include <cstring>

#include "mime/base64.h"
#include "mime/header_value.h"
#include "mime/mapped_scratch_buffer.h"
#include "mime/quoted_printable.h"
#include "platform/codepage.h"

namespace wfmime {

namespace {

// The first two-byte marker (a, b) in [from, len), or len.
size_t FindPair(const char* value, size_t from, size_t len, char a, char b) {
  for (size_t i = from; i + 1 < len; ++i) {
    if (value[i] == a && value[i + 1] == b) return i;
  }
  return len;
}

struct EncodedWord {
  char letter;
  size_t text_start;  // after "=?charset?X?"
  size_t text_end;    // at the closing "?="
  size_t end;         // after the closing "?="
};

// Parses the word at start (which holds "=?"). False when the value ends
// before the word does: the decoding of the value stops there.
bool ParseWord(const char* value, size_t start, size_t len, EncodedWord& word) {
  // Charset names are at least two characters: the '?' that ends one is
  // looked for from its third character.
  const size_t search_from = start + 4;
  if (search_from >= len) return false;
  const char* q = static_cast<const char*>(
      std::memchr(value + search_from, '?', len - search_from));
  if (q == nullptr) return false;
  const size_t question = static_cast<size_t>(q - value);
  if (len - question < 2) return false;
  word.letter = value[question + 1];
  // The letter's closing '?' is taken on trust: the text starts after it.
  word.text_start = question + 3;
  if (word.text_start > len) return false;
  word.text_end = FindPair(value, word.text_start, len, '?', '=');
  if (word.text_end == len) return false;
  word.end = word.text_end + 2;
  return true;
}

// Decodes a B word's text into the mapped scratch buffer and writes its
// bytes, up to their first NUL, at out. False when no buffer can be had.
bool DecodeBWord(const char* text, size_t text_len, char* out, size_t& written) {
  written = 0;
  if (text_len == 0) return true;  // an empty text decodes to nothing
  // The decoder may write (length / 4 + 1) * 3 bytes, more than length + 1
  // for short texts; the terminator needs one more.
  const size_t size = std::max(text_len + 1, Base64StepOutLen(text_len) + 1);
  if (size > UINT32_MAX) return false;
  MappedScratchBuffer scratch;
  if (scratch.Open(static_cast<uint32_t>(size)) != kMimeOk) return false;
  uint8_t* view = scratch.view();
  size_t n = DecodeBase64Text(text, text_len, view);
  view[n] = 0;
  written = std::strlen(reinterpret_cast<char*>(view));
  std::memcpy(out, view, written);
  return true;
}

}  // namespace

size_t DecodeEncodedWords(char* value, size_t len) {
  size_t r = 0;  // read position: everything before it is handled
  size_t w = 0;  // write position, never beyond r
  for (;;) {
    const size_t start = FindPair(value, r, len, '=', '?');
    EncodedWord word;
    if (start == len || !ParseWord(value, start, len, word)) break;

    const size_t keep = start - r;
    std::memmove(value + w, value + r, keep);
    w += keep;

    const size_t text_len = word.text_end - word.text_start;
    if (word.letter == 'B' || word.letter == 'b') {
      size_t n = 0;
      if (!DecodeBWord(value + word.text_start, text_len, value + w, n)) {
        r = start;  // the word and the rest stay as they are
        break;
      }
      w += n;
      r = word.end;
    } else if (word.letter == 'Q' || word.letter == 'q') {
      // A plain '_' is a space; an encoded one ("=5F") stays '_', so the
      // spaces go in before the escapes are decoded.
      char* text = value + word.text_start;
      for (char* p = text; p < value + word.text_end; p = const_cast<char*>(platform::NextChar(p))) {
        if (*p == '_') *p = ' ';
      }
      size_t n = DecodeQuotedPrintableSpan(text, text_len);
      // An escaped NUL ends the value there, as it ends any C text.
      const void* nul = std::memchr(text, '\0', n);
      std::memmove(value + w, text, n);
      if (nul != nullptr) {
        w += static_cast<size_t>(static_cast<const char*>(nul) - text);
        value[w] = '\0';
        return w;
      }
      w += n;
      r = word.end;
    } else {
      // Another encoding: the word stays, and the search goes on after its
      // "=?".
      value[w++] = '=';
      value[w++] = '?';
      r = start + 2;
    }
  }
  std::memmove(value + w, value + r, len - r);
  w += len - r;
  value[w] = '\0';
  return w;
}

}  // namespace wfmime
