// The temporary directory and unique temporary files, POSIX backend.
#include "platform/temp_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/temp_names.h"
#include "platform/file.h"
#include "platform/posix/errno_map.h"

namespace platform {

ErrorCode SystemTempDirectory(std::string& dir_out) {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. That also keeps dir_out non-empty, which back() on the next
  // line requires. Whether the directory exists is not checked.
  dir_out = (env != nullptr && *env != '\0') ? env : "/tmp";
  if (dir_out.back() != kPathSeparator) dir_out += kPathSeparator;
  return kOk;
}

namespace {

// Creates the first free name of dir and prefix with open(flags | O_CREAT |
// O_EXCL), skipping the names other files hold. The descriptor, or -1 with
// code set.
int CreateExclusive(const char* dir, const char* prefix, int flags, bool dir_checked,
                    std::string& path_out, ErrorCode& code) {
  int fd = -1;
  code = temp_names::CreateUnderFreeName(dir, prefix, path_out, [&](const std::string& path) {
    do {
      fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return kOk;
    if (errno == EEXIST) return kErrorFileExists;
    // A missing directory, or a file where it should be, is Windows'
    // ERROR_DIRECTORY when the directory was not checked first.
    if (!dir_checked && (errno == ENOENT || errno == ENOTDIR)) return kErrorDirectory;
    return posix::ErrorFromLastErrnoForPath(path.c_str());
  });
  return code == kOk ? fd : -1;
}

}  // namespace

ErrorCode CreateUniqueTempFile(const char* dir, const char* prefix, std::string& path_out) {
  path_out.clear();
  if (dir == nullptr) return kErrorInvalidParameter;
  if (std::strlen(dir) > kMaxTempDirectory) return kErrorFilenameTooLong;
  struct stat st;
  if (*dir == '\0' || ::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return kErrorDirectory;
  ErrorCode code = kOk;
  const int fd = CreateExclusive(dir, prefix, O_WRONLY, true, path_out, code);
  if (fd >= 0) ::close(fd);
  return code;
}

ErrorCode CreateOwnedTempFile(const char* dir, const char* prefix, std::string& path_out,
                              File& file_out) {
  ErrorCode code = temp_names::BeginCreate(dir, path_out, file_out);
  if (code != kOk) return code;
  const int fd = CreateExclusive(dir, prefix, O_RDWR, false, path_out, code);
  if (fd >= 0) file_out.native_ = fd;  // unlocked: nobody else knows the name
  return code;
}

ErrorCode DeleteOwnedTempFile(File& file, const char* path) {
  file.Close();
  if (path == nullptr) return kErrorInvalidParameter;
  if (*path == '\0') return kErrorPathNotFound;
  if (::unlink(path) != 0) return posix::ErrorFromLastErrnoForPath(path);
  return kOk;
}

}  // namespace platform
