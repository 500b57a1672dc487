// The parsed form of a mime.types file (POSIX backend; exposed for tests).
#pragma once

#include <string>
#include <unordered_map>

namespace platform {
namespace posix {

class MimeTypesDb {
 public:
  // Adds the entries of mime.types text: "type/subtype ext ext ..." lines,
  // '#' to the end of a line a comment. Types without extensions add
  // nothing; a type seen again keeps its first extension.
  void Parse(const std::string& text);
  // False when the file cannot be read.
  bool Load(const char* path);
  // The first extension, with a leading dot; the match ignores case.
  bool Find(const char* type, const char* subtype, std::string& extension_out) const;
  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<std::string, std::string> map_;  // lower-case type -> ".ext"
};

}  // namespace posix
}  // namespace platform
