// The temporary directory and unique temporary files, POSIX backend.
#include "platform/temp_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/temp_file_checks.h"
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

uint32_t TickCount() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000);
}

// The last number used, so that calls in quick succession do not probe the
// same names again (GetTempFileName does the same).
std::atomic<uint32_t> g_last_unique{0};

}  // namespace

namespace {

// Tries the names "dir/PPPXXXX.TMP" from a number near the clock's, as
// GetTempFileName does, until create(path) makes one: create answers kOk,
// kErrorFileExists for a name that is taken, or an error that ends the
// search.
template <class Create>
ErrorCode CreateWithUniqueName(const char* dir, const char* prefix, std::string& path_out,
                               Create create) {
  std::string base(dir);
  if (base.back() != kPathSeparator) base += kPathSeparator;
  if (prefix != nullptr) {
    for (int i = 0; i < 3 && prefix[i] != '\0'; ++i) base += prefix[i];
  }

  uint32_t unique = TickCount() & 0xFFFFu;
  uint32_t last = g_last_unique.load();
  if (((last - unique) & 0xFFFFu) < 10u) unique = (last + 1) & 0xFFFFu;
  if (unique == 0) unique = 1;

  for (uint32_t tries = 0; tries < 0xFFFFu; ++tries) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(unique));
    std::string path = base + digits + ".TMP";
    const ErrorCode code = create(path);
    if (code == kOk) {
      g_last_unique.store(unique);
      path_out = path;
      return kOk;
    }
    if (code != kErrorFileExists) return code;
    unique = (unique + 1) & 0xFFFFu;
    if (unique == 0) unique = 1;
  }
  return kErrorFileExists;
}

}  // namespace

ErrorCode CreateUniqueTempFile(const char* dir, const char* prefix, std::string& path_out) {
  path_out.clear();
  if (dir == nullptr) return kErrorInvalidParameter;
  if (std::strlen(dir) > kMaxTempDirectory) return kErrorFilenameTooLong;
  struct stat st;
  if (*dir == '\0' || ::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return kErrorDirectory;
  return CreateWithUniqueName(dir, prefix, path_out, [](const std::string& path) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      return errno == EEXIST ? kErrorFileExists : posix::ErrorFromLastErrnoForPath(path.c_str());
    }
    ::close(fd);
    return kOk;
  });
}

ErrorCode CreateOpenUniqueTempFile(const char* dir, const char* prefix, std::string& path_out,
                                   File& file_out) {
  const ErrorCode checked = temp_file_checks::CheckOpenUniqueTempFile(dir, path_out, file_out);
  if (checked != kOk) return checked;
  return CreateWithUniqueName(dir, prefix, path_out, [&file_out](const std::string& path) {
    // The name is new, so a path that is not found is a directory that
    // is not there (or is no directory): answered without a stat first.
    const ErrorCode code = File::CreateTemporary(path.c_str(), file_out);
    return code == kErrorPathNotFound ? kErrorDirectory : code;
  });
}

}  // namespace platform
