// A small JSON writer whose output stays valid for any bytes: the
// message's texts are bytes in the ANSI code page, not UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace wfmime_tool {

// text as a JSON string literal. Valid UTF-8 sequences are kept as they
// are; every other byte above 0x7F is written as the code point of the
// same value (\u00XX), and control characters, '"' and '\' are escaped.
// Null gives null.
std::string JsonString(const char* text);
std::string JsonString(const std::string& text);

// Builds one JSON object or array member by member, with commas.
class JsonObject {
 public:
  void Add(const char* key, const std::string& raw_json);
  void AddText(const char* key, const char* text) { Add(key, JsonString(text)); }
  void AddNumber(const char* key, uint64_t value) { Add(key, std::to_string(value)); }
  std::string Close() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

class JsonArray {
 public:
  void Add(const std::string& raw_json);
  std::string Close() const { return "[" + body_ + "]"; }

 private:
  std::string body_;
};

}  // namespace wfmime_tool
