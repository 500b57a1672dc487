// The temporary directory and unique temporary files, Win32 backend.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/common/temp_file_checks.h"
#include "platform/file.h"
#include "platform/temp_files.h"

namespace platform {

ErrorCode SystemTempDirectory(std::string& dir_out) {
  dir_out.clear();
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) {
      DWORD e = GetLastError();
      return e != 0 ? e : kErrorGenFailure;
    }
    if (n < buffer.size()) {
      dir_out.assign(buffer.data(), n);
      break;
    }
    buffer.resize(n + 1);  // n: the size needed, with the NUL
  }
  if (dir_out.empty() || (dir_out.back() != '\\' && dir_out.back() != '/'))
    dir_out += kPathSeparator;
  return kOk;
}

ErrorCode CreateUniqueTempFile(const char* dir, const char* prefix, std::string& path_out) {
  path_out.clear();
  if (dir == nullptr) return kErrorInvalidParameter;
  // GetTempFileNameA writes into a MAX_PATH buffer without a size; a longer
  // directory would overrun it.
  if (std::strlen(dir) > kMaxTempDirectory) return kErrorFilenameTooLong;
  char buffer[MAX_PATH + 1] = {};
  if (GetTempFileNameA(dir, prefix != nullptr ? prefix : "", 0, buffer) == 0) {
    DWORD e = GetLastError();
    return e != 0 ? e : kErrorGenFailure;
  }
  path_out = buffer;
  return kOk;
}

ErrorCode CreateOpenUniqueTempFile(const char* dir, const char* prefix, std::string& path_out,
                                   File& file_out) {
  const ErrorCode checked = temp_file_checks::CheckOpenUniqueTempFile(dir, path_out, file_out);
  if (checked != kOk) return checked;
  if (prefix == nullptr) prefix = "";
  // GetTempFileName with a number of the caller's only forms the name,
  // so the name is the system's own; the creation that it makes (and
  // closes) for number 0 is made here, already open, by the same rule: a
  // number from the tick count, and the next one while a name is taken.
  static std::atomic<UINT> last{0};
  UINT first = GetTickCount() & 0xFFFFu;
  if (last.load() - first < 10u) first = (last.load() + 1) & 0xFFFFu;
  if (first == 0) first = 1;
  UINT unique = first;
  do {
    char buffer[MAX_PATH + 1] = {};
    if (GetTempFileNameA(dir, prefix, unique, buffer) == 0) {
      DWORD e = GetLastError();
      return e != 0 ? e : kErrorGenFailure;
    }
    // A directory that is not there is 267, as CreateUniqueTempFile
    // reports it: Windows forms the name without looking at the
    // directory, and the creation then answers 3.
    ErrorCode code = File::CreateTemporary(buffer, file_out);
    if (code == kErrorPathNotFound) code = kErrorDirectory;
    if (code == kOk) {
      last.store(unique);
      path_out = buffer;
      return kOk;
    }
    if (code != kErrorFileExists && code != kErrorSharingViolation) return code;
    unique = (unique + 1) & 0xFFFFu;
    if (unique == 0) unique = 1;
  } while (unique != first);
  return kErrorFileExists;
}

}  // namespace platform
