// The temporary directory and unique temporary files, Win32 backend.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/common/temp_names.h"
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

ErrorCode CreateOwnedTempFile(const char* dir, const char* prefix, std::string& path_out,
                              File& file_out) {
  ErrorCode code = temp_names::BeginCreate(dir, path_out, file_out);
  if (code != kOk) return code;
  // GetTempFileName makes the file and closes it again, and the caller
  // would open it once more: one CREATE_NEW with the name it would choose
  // does both. Delete-on-close lets the last close remove it, with no
  // second open by name to delete it.
  int denied = 0;
  return temp_names::CreateUnderFreeName(dir, prefix, path_out, [&](const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      file_out.native_ = reinterpret_cast<intptr_t>(h);
      return kOk;
    }
    const DWORD e = GetLastError();
    // A name that another file holds is skipped. So is, a few times, one
    // still being deleted (access denied, as for a directory we may not
    // write to, where every name would be refused).
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS || e == ERROR_SHARING_VIOLATION ||
        (e == ERROR_ACCESS_DENIED && ++denied <= 8)) {
      return kErrorFileExists;
    }
    if (e == ERROR_PATH_NOT_FOUND) return kErrorDirectory;
    return e != 0 ? static_cast<ErrorCode>(e) : kErrorGenFailure;
  });
}

ErrorCode DeleteOwnedTempFile(File& file, const char* path) {
  if (path == nullptr) return kErrorInvalidParameter;
  // Opened delete-on-close: the close deletes it (an earlier close did).
  file.Close();
  return kOk;
}

}  // namespace platform
