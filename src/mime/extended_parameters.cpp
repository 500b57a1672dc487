#include "mime/extended_parameters.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mime/quoted_printable.h"
#include "mime/text_scan.h"
#include "platform/codepage.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

// No mailer splits a value into more; a larger number is not a
// continuation of ours.
constexpr int kMaxSegmentIndex = 9999;
constexpr int kWholeValue = -1;  // "attribute*=": one segment, no number

struct Segment {
  int index;
  bool encoded;  // written "attribute*N*=" (or "attribute*="): %XX escapes, and a charset first
  std::string text;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The start of the parameter after the next ';' outside a quoted string,
// its leading white space (folds included) skipped; null when there is
// none.
const char* NextParameter(const char* p) {
  bool in_quotes = false;
  for (; *p != '\0'; p = platform::NextChar(p)) {
    if (in_quotes && *p == '\\' && p[1] != '\0') {
      p = platform::NextChar(p);  // the quoted character is stepped over below
      continue;
    }
    if (*p == '"') in_quotes = !in_quotes;
    if (*p == ';' && !in_quotes) {
      ++p;
      while (IsSpace(*p)) ++p;
      return p;
    }
  }
  return nullptr;
}

// The value after a parameter's '=': a quoted string (its quoted pairs
// unquoted) or a token up to ';' or white space.
std::string ParameterValue(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  std::string text;
  if (*p == '"') {
    for (++p; *p != '\0' && *p != '"';) {
      if (*p == '\\' && p[1] != '\0') ++p;
      const char* next = platform::NextChar(p);
      text.append(p, static_cast<size_t>(next - p));
      p = next;
    }
    return text;
  }
  const char* end = p;
  while (*end != '\0' && *end != ';' && !IsSpace(*end)) end = platform::NextChar(end);
  return std::string(p, static_cast<size_t>(end - p));
}

// Reads "attribute*", an optional number and an optional '*', then '=';
// false when the parameter at p is something else.
bool ReadSegment(const char* p, const char* attribute, size_t attribute_length, Segment& out) {
  for (size_t i = 0; i < attribute_length; ++i) {
    if (AsciiLower(p[i]) != AsciiLower(attribute[i])) return false;
  }
  p += attribute_length;
  if (*p != '*') return false;
  ++p;
  out.index = kWholeValue;
  out.encoded = true;
  if (*p >= '0' && *p <= '9') {
    int index = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      index = index * 10 + (*p - '0');
      if (index > kMaxSegmentIndex) return false;
    }
    out.index = index;
    out.encoded = *p == '*';
    if (out.encoded) ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '=') return false;
  out.text = ParameterValue(p + 1);
  return true;
}

// %XX escapes to their bytes; a '%' without two hexadecimal digits stays.
void AppendUnescaped(std::string& out, const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(static_cast<uint8_t>(text[i + 1])) &&
        IsHexDigit(static_cast<uint8_t>(text[i + 2]))) {
      out += static_cast<char>(ParseHexByte(text[i + 1], text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
}

// The value of the first encoded segment starts after "charset'language'";
// without both quotes the whole text is the value.
size_t ValueStart(const std::string& text) {
  const size_t first = text.find('\'');
  if (first == std::string::npos) return 0;
  const size_t second = text.find('\'', first + 1);
  return second == std::string::npos ? 0 : second + 1;
}

}  // namespace

ByteText ExtendedParameter(const char* value, const char* attribute) {
  if (value == nullptr || attribute == nullptr) return ByteText();
  const size_t attribute_length = std::strlen(attribute);
  std::vector<Segment> segments;
  for (const char* p = NextParameter(value); p != nullptr; p = NextParameter(p)) {
    Segment segment;
    if (ReadSegment(p, attribute, attribute_length, segment)) segments.push_back(std::move(segment));
  }
  if (segments.empty()) return ByteText();

  std::string decoded;
  auto whole = std::find_if(segments.begin(), segments.end(),
                            [](const Segment& s) { return s.index == kWholeValue; });
  if (whole != segments.end()) {
    AppendUnescaped(decoded, whole->text, ValueStart(whole->text));
  } else {
    // In number order; of two segments with one number the first counts.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.index < b.index; });
    int wanted = 0;
    for (const Segment& segment : segments) {
      if (segment.index < wanted) continue;
      if (segment.index > wanted) break;
      if (!segment.encoded) {
        decoded += segment.text;
      } else {
        AppendUnescaped(decoded, segment.text, wanted == 0 ? ValueStart(segment.text) : 0);
      }
      ++wanted;
    }
    if (wanted == 0) return ByteText();
  }
  return ByteText::Copy(decoded.c_str());
}

}  // namespace wfmime
