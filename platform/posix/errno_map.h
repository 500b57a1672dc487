// errno onto the Win32 error numbers of platform/error.h (POSIX backend).
#pragma once

#include "platform/error.h"

namespace platform {
namespace posix {

// ENOENT 2, EACCES/EPERM 5, EEXIST 80, ENOSPC 112, EMFILE 4,
// ENAMETOOLONG 206, ENOTEMPTY 145, ENOTDIR 3; further EISDIR/EROFS 5,
// EDQUOT/EFBIG 112, ENFILE 4, EBADF 6, ENOMEM 8, EINVAL 87, and
// EAGAIN/EWOULDBLOCK/EBUSY 32 (a held lock); anything else 31.
ErrorCode ErrorFromErrno(int error);

// As ErrorFromErrno, but ENOENT becomes kErrorPathNotFound (3) when a
// directory of path is missing, the way Windows tells the two apart.
ErrorCode ErrorFromErrnoForPath(int error, const char* path);

// ErrorFromErrno(errno) / ErrorFromErrnoForPath(errno, path).
ErrorCode ErrorFromLastErrno();
ErrorCode ErrorFromLastErrnoForPath(const char* path);

}  // namespace posix
}  // namespace platform
