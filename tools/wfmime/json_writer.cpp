/*
 * Builds JSON by appending to strings. JsonString turns bytes into quoted literals, while
 * JsonObject and JsonArray gather members in body_ and add the brackets only in Close. Values
 * given to Add go in unquoted and unchecked, so they must be finished JSON, such as the result of
 * JsonString or of another Close.
 */
#include "json_writer.h"

#include <cstdio>
#include <cstring>

namespace wfmime_tool {

namespace {

// The length of the valid UTF-8 sequence starting at p (1 to 4), or 0.
size_t Utf8SequenceLength(const unsigned char* p, size_t available) {
  const unsigned char c = p[0];
  size_t n = 0;
  uint32_t min = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (available < n) return 0;
  // Keeps the lead byte's payload bits: 5, 4 or 3 of them for n = 2, 3 or 4. C3 A9 gives 0x03,
  // then 0x03 << 6 | 0x29 = 0xE9.
  uint32_t code = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates, and values past the
  // last code point (F4 90 80 80 is 0x110000).
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

void AppendEscape(std::string& out, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", value);
  out += escape;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\r') {
      out += "\\r";
      ++i;
    } else if (c == '\t') {
      out += "\\t";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscape(out, c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = Utf8SequenceLength(p + i, size - i)) {
      out.append(text, i, n);
      i += n;
    } else {
      // Only this one byte is consumed, so a valid sequence starting at the next byte is still
      // recognised.
      AppendEscape(out, c);
      ++i;
    }
  }
  return out + "\"";
}

std::string JsonString(const char* text) {
  return text == nullptr ? std::string("null") : JsonString(std::string(text));
}

void JsonObject::Add(const char* key, const std::string& raw_json) {
  if (!body_.empty()) body_ += ",";
  body_ += JsonString(key) + ":" + raw_json;
}

void JsonArray::Add(const std::string& raw_json) {
  if (!body_.empty()) body_ += ",";
  body_ += raw_json;
}

}  // namespace wfmime_tool
