#include "platform/posix/errno_map.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace platform {
namespace posix {

ErrorCode ErrorFromErrno(int error) {
  switch (error) {
    case 0: return kOk;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:  // Windows refuses to open or delete a directory as a file
    case EROFS: return kErrorAccessDenied;
    case EEXIST: return kErrorFileExists;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return kErrorDiskFull;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EINVAL: return kErrorInvalidParameter;
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:  // a held lock
    case EBUSY: return kErrorSharingViolation;
    default: return kErrorGenFailure;
  }
}

namespace {

// True when the directory part of path exists as a directory.
bool ParentDirectoryExists(const char* path) {
  std::string p(path);
  // A trailing separator names the same entry.
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return true;  // relative to "."
  std::string parent = slash == 0 ? std::string("/") : p.substr(0, slash);
  struct stat st;
  return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ErrorCode ErrorFromErrnoForPath(int error, const char* path) {
  if (error == ENOENT) {
    if (path == nullptr || *path == '\0') return kErrorPathNotFound;
    return ParentDirectoryExists(path) ? kErrorFileNotFound : kErrorPathNotFound;
  }
  return ErrorFromErrno(error);
}

ErrorCode ErrorFromLastErrno() { return ErrorFromErrno(errno); }

ErrorCode ErrorFromLastErrnoForPath(const char* path) {
  int saved = errno;
  ErrorCode code = ErrorFromErrnoForPath(saved, path);
  errno = saved;
  return code;
}

}  // namespace posix
}  // namespace platform
