// The temporary directory and unique temporary files, Win32 backend.
#include <windows.h>

#include <cstring>
#include <vector>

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

}  // namespace platform
