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
  dir_out = (env != nullptr && *env != '\0') ? env : "/tmp";
  if (dir_out.back() != kPathSeparator) dir_out += kPathSeparator;
  return kOk;
}

namespace {

// Creates the first free name from the base with open(flags | O_CREAT |
// O_EXCL), skipping the names other files hold. The descriptor, or -1 with
// code set.
int CreateExclusive(const char* dir, const char* prefix, int flags, bool dir_checked,
                    std::string& path_out, ErrorCode& code) {
  const std::string base = temp_names::NameBase(dir, prefix);
  uint32_t n = temp_names::FirstNumber();
  for (uint32_t tries = 0; tries < temp_names::kNumbers; ++tries) {
    std::string path = temp_names::Name(base, n);
    int fd;
    do {
      fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      temp_names::NumberTaken(n);
      path_out = std::move(path);
      code = kOk;
      return fd;
    }
    if (errno != EEXIST) {
      // A missing directory, or a file where it should be, is Windows'
      // ERROR_DIRECTORY when the directory was not checked first.
      code = (!dir_checked && (errno == ENOENT || errno == ENOTDIR))
                 ? kErrorDirectory
                 : posix::ErrorFromLastErrnoForPath(path.c_str());
      return -1;
    }
    n = temp_names::NextNumber(n);
  }
  code = kErrorFileExists;
  return -1;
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

ErrorCode CreateOwnedTempFile(const char* dir, const char* prefix, File& file_out,
                              std::string& path_out) {
  file_out.Close();
  path_out.clear();
  ErrorCode code = temp_names::CheckOwnedDirectory(dir);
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
