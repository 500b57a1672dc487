#include "mime/file_naming.h"

#include <cstring>
#include <string>

#include "mime/extracted_message.h"
#include "mime/mime_parser.h"
#include "mime/text_scan.h"
#include "platform/codepage.h"
#include "platform/temp_files.h"

namespace wfmime {

namespace {

bool IsRemovedFromFileNames(unsigned char c) {
  return c < 0x20 || std::strchr("\\*?/:|\"<>", c) != nullptr;
}

// The names Windows resolves to devices whatever the directory, also with
// an extension or spaces after them: CON, PRN, AUX, NUL, COM1-9, LPT1-9.
bool IsReservedDeviceName(const std::string& name) {
  size_t stem = name.find('.');
  if (stem == std::string::npos) stem = name.size();
  while (stem > 0 && name[stem - 1] == ' ') --stem;
  const std::string base = name.substr(0, stem);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (EqualsNoCase(base.c_str(), device)) return true;
  }
  if (base.size() != 4 || base[3] < '1' || base[3] > '9') return false;
  const std::string prefix = base.substr(0, 3);
  return EqualsNoCase(prefix.c_str(), "COM") || EqualsNoCase(prefix.c_str(), "LPT");
}

bool IsCollision(platform::ErrorCode code) {
  return code == platform::kErrorFileExists || code == platform::kErrorAlreadyExists;
}

// Tries one path; paths the fixed fields cannot hold are refused whole
// rather than cut (a cut path could name another file).
platform::ErrorCode TryCopy(const char* source, const std::string& path, char* path_out) {
  StorePathField(path_out, path);
  if (path.size() > platform::kMaxPath) return platform::kErrorFilenameTooLong;
  return platform::FileCopy(source, path.c_str(), false);
}

// A directory that already holds this many numbered copies gets no more:
// the bound keeps the numbering loop finite whatever the directory holds.
constexpr int kMaxCollisionNumber = 1000000;

}  // namespace

bool DirectoryWithSeparator(const char* directory, std::string& out) {
  if (directory != nullptr && directory[0] != '\0') {
    out = directory;
  } else if (platform::SystemTempDirectory(out) != platform::kOk) {
    return false;
  }
  if (out.empty() || !platform::IsPathSeparator(out.back())) out += platform::kPathSeparator;
  return true;
}

void StorePathField(char* path_out, const std::string& path) {
  const size_t n = path.size() < platform::kMaxPath ? path.size() : platform::kMaxPath;
  std::memcpy(path_out, path.data(), n);
  path_out[n] = '\0';
}

std::string SafeFileName(const char* name, const char* fallback) {
  std::string safe;
  if (name != nullptr) {
    for (const char* p = name; *p != '\0'; ++p) {
      if (!IsRemovedFromFileNames(static_cast<unsigned char>(*p))) safe += *p;
    }
  }
  // Windows drops trailing dots and spaces from a path's last element, so
  // "..." would name the directory itself and "a.txt." another file.
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  if (safe.empty()) return fallback;
  // "NUL", "con.txt" or "COM1.log" open a device, not a file, in any
  // Windows directory: such a name is kept readable but made a file's.
  if (IsReservedDeviceName(safe)) safe.insert(0, 1, '_');
  return safe;
}

std::string CleanPartFileName(const char* name) {
  std::string clean;
  if (name == nullptr) return clean;
  for (const char* p = name; *p != '\0';) {
    const char* next = platform::NextChar(p);
    if (next == p + 1 && std::strchr("\\*?/:|\"<>", *p) != nullptr) {
      p = next;
      continue;
    }
    clean.append(p, static_cast<size_t>(next - p));
    p = next;
  }
  return clean;
}

platform::File CreateTempFileIn(const char* directory, char* path_out) {
  // The parser's scratch files follow exactly the component's rule for
  // temporary files; one is made here only for its directory setting.
  MimeParser namer;
  namer.SetTempDirectory(directory != nullptr ? directory : "");
  return namer.CreateScratchFile(path_out);
}

void CopyPartContent(const ExtractedPart& part, const char* target, bool replace) {
  if (target == nullptr) return;
  if (replace) {
    platform::FileDelete(target);
    platform::FileCopy(part.content_path(), target, false);
  } else {
    platform::FileCopy(part.content_path(), target, true);
  }
}

bool CopyToUniqueName(char* path_out, const char* name, const char* source,
                      const char* directory) {
  path_out[0] = '\0';
  std::string dir;
  if (source == nullptr || !DirectoryWithSeparator(directory, dir)) return false;
  const std::string safe = SafeFileName(name);

  platform::ErrorCode code = TryCopy(source, dir + safe, path_out);
  if (code == platform::kOk) {
    platform::FileSetAttribute(path_out, platform::FileAttribute::Temporary);
    return true;
  }
  const char* dot = FindLastChar(safe.c_str(), '.');
  const std::string base = dot ? safe.substr(0, static_cast<size_t>(dot - safe.c_str())) : "";
  const std::string extension = dot ? std::string(dot + 1) : "";
  for (int n = 1; IsCollision(code) && n <= kMaxCollisionNumber; ++n) {
    const std::string number = "(" + std::to_string(n) + ")";
    code = TryCopy(source, dot ? dir + base + number + "." + extension : dir + number + safe,
                   path_out);
  }
  // A failed copy names nothing: the last path tried may be someone
  // else's file, which is neither marked nor reported.
  if (code != platform::kOk) {
    path_out[0] = '\0';
    return false;
  }
  platform::FileSetAttribute(path_out, platform::FileAttribute::Temporary);
  return true;
}

}  // namespace wfmime
