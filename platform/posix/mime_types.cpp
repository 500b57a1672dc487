// Media type to extension, POSIX backend: /etc/mime.types, read once.
#include "platform/mime_types.h"

#include <cctype>
#include <cstdio>
#include <new>

#include "platform/posix/mime_types_db.h"

namespace platform {
namespace posix {

namespace {

std::string Lower(const std::string& s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a byte above 0x7F has where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

void MimeTypesDb::Parse(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // On a last line without a newline, end is text.size(), so pos goes one past it and the loop
    // stops.
    pos = end + 1;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);

    std::string type, first_ext;
    size_t i = 0;
    // For "text/html html htm" the first pass takes "text/html" and the second "html"; "htm" is
    // not looked at. A line that runs out early leaves the field empty, and the check below drops
    // it.
    for (int field = 0; field < 2; ++field) {
      while (i < line.size() && IsSpace(line[i])) ++i;
      size_t start = i;
      while (i < line.size() && !IsSpace(line[i])) ++i;
      (field == 0 ? type : first_ext) = line.substr(start, i - start);
    }
    if (type.empty() || first_ext.empty() || type.find('/') == std::string::npos) continue;
    if (first_ext[0] != '.') first_ext.insert(0, 1, '.');
    map_.emplace(Lower(type), first_ext);  // keeps an earlier entry
  }
}

bool MimeTypesDb::Load(const char* path) {
  FILE* f = std::fopen(path, "re");
  if (f == nullptr) return false;
  std::string text;
  char buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  Parse(text);
  return true;
}

bool MimeTypesDb::Find(const char* type, const char* subtype, std::string& extension_out) const {
  if (type == nullptr || subtype == nullptr || *type == '\0' || *subtype == '\0') return false;
  // The key is joined and lower-cased just as Parse stores it, so "Text" and "HTML" find
  // "text/html". When nothing matches, extension_out keeps its old value.
  auto it = map_.find(Lower(std::string(type) + "/" + subtype));
  if (it == map_.end()) return false;
  extension_out = it->second;
  return true;
}

}  // namespace posix

bool ExtensionForMediaType(const char* type, const char* subtype, std::string& extension_out) {
  try {
    // Built on first use; C++ makes the initialisation thread-safe.
    static const posix::MimeTypesDb db = [] {
      posix::MimeTypesDb d;
      // The result is ignored on purpose of the lookup: without the file the table stays empty and
      // each Find returns false. The file is not tried again later, unless an exception ended the
      // initialisation, in which case the next call repeats it.
      d.Load("/etc/mime.types");
      return d;
    }();
    return db.Find(type, subtype, extension_out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace platform
