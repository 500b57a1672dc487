// Files and directories, POSIX backend.
//
// Windows' share modes are modelled with flock(2): an unshared open holds
// LOCK_EX, a shared one LOCK_SH, both taken without blocking, so an
// unshared open excludes every other open of the file (in this process or
// another) and fails itself while any other open lives. The locks belong to
// the open file description, so two opens in one process exclude each
// other as two processes do. Delete and copy respect them the way Windows'
// DeleteFile and CopyFile respect share modes.
#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/errno_map.h"

namespace platform {

using posix::ErrorFromLastErrno;
using posix::ErrorFromLastErrnoForPath;

namespace {

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the share lock; kErrorSharingViolation when another open excludes it.
ErrorCode TakeShareLock(int fd, FileShare share) {
  int op = (share == FileShare::None ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int rc;
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return kOk;
  if (errno == EWOULDBLOCK || errno == EAGAIN) return kErrorSharingViolation;
  // A file system without flock (some network mounts): open unshared-less.
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return kOk;
  return ErrorFromLastErrno();
}

// EBADF from read/write on a valid descriptor opened the other way round is
// Windows' access denied.
ErrorCode AccessError(int fd) {
  int saved = errno;
  if (saved == EBADF && ::fcntl(fd, F_GETFL) != -1) return kErrorAccessDenied;
  return posix::ErrorFromErrno(saved);
}

bool IsDirectoryPath(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ErrorCode File::Open(const char* path, FileAccess access, FileDisposition disposition,
                     FileShare share, FileAttribute /*attribute*/, File& out) {
  out.Close();
  if (path == nullptr) return kErrorInvalidParameter;
  if (*path == '\0') return kErrorPathNotFound;

  int flags = 0;
  switch (access) {
    case FileAccess::Read: flags = O_RDONLY; break;
    case FileAccess::Write: flags = O_WRONLY; break;
    case FileAccess::ReadWrite:
    case FileAccess::ReadWriteDelete: flags = O_RDWR; break;
  }
  bool truncate = false;
  switch (disposition) {
    case FileDisposition::OpenExisting: break;
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileDisposition::CreateAlways: flags |= O_CREAT; truncate = true; break;
    case FileDisposition::OpenAlways: flags |= O_CREAT; break;
    case FileDisposition::TruncateExisting:
      // Windows: TRUNCATE_EXISTING needs write access.
      if (access == FileAccess::Read) return kErrorInvalidParameter;
      truncate = true;
      break;
  }

  // Never O_TRUNC: the data of a file that another open excludes must
  // survive the refused open, so truncation waits for the share lock.
  int fd = OpenRetry(path, flags, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return kErrorFileExists;
    if (errno == EISDIR) return kErrorAccessDenied;
    return ErrorFromLastErrnoForPath(path);
  }
  // A directory opened for writing already failed with EISDIR; only a
  // read-only open or a truncation needs to know what was opened.
  struct stat st = {};
  if (access == FileAccess::Read || truncate) {
    if (::fstat(fd, &st) != 0) {
      ErrorCode code = ErrorFromLastErrno();
      ::close(fd);
      return code;
    }
    if (S_ISDIR(st.st_mode)) {  // CreateFile refuses a directory
      ::close(fd);
      return kErrorAccessDenied;
    }
  }
  ErrorCode code = TakeShareLock(fd, share);
  if (code == kOk && truncate && S_ISREG(st.st_mode) && st.st_size != 0) {
    int rc = access == FileAccess::Read ? ::truncate(path, 0) : ::ftruncate(fd, 0);
    if (rc != 0) code = ErrorFromLastErrnoForPath(path);
  }
  if (code != kOk) {
    ::close(fd);
    return code;
  }
  out.native_ = fd;
  out.locked_ = true;
  return kOk;
}

ErrorCode File::CreateTemporary(const char* path, File& out) {
  out.Close();
  if (path == nullptr) return kErrorInvalidParameter;
  if (*path == '\0') return kErrorPathNotFound;
  // O_EXCL: a new regular file, so neither the directory check nor a
  // truncation of Open is needed.
  int fd = OpenRetry(path, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return kErrorFileExists;
    return ErrorFromLastErrnoForPath(path);
  }
  ErrorCode code = TakeShareLock(fd, FileShare::None);
  if (code != kOk) {
    // Another open took the new file between its creation and the lock:
    // it is not this caller's to delete.
    ::close(fd);
    return code;
  }
  out.native_ = fd;
  return kOk;
}

ErrorCode File::DeleteAndClose(const char* path) {
  if (!IsOpen()) return kErrorInvalidHandle;
  ErrorCode code = kOk;
  if (path == nullptr) {
    code = kErrorInvalidParameter;
  } else if (*path == '\0') {
    code = kErrorPathNotFound;
  } else if (::unlink(path) != 0) {
    code = ErrorFromLastErrnoForPath(path);
  } else {
    // The file has no name left, so no later open can meet its lock:
    // the close needs no unlock before it (see Close).
    ::close(static_cast<int>(native_));
    native_ = kInvalid;
    return kOk;
  }
  Close();
  return code;
}

void File::Close() {
  if (native_ != kInvalid) {
    const int fd = static_cast<int>(native_);
    // The share lock goes with the open file description, and close()
    // drops it only with the description's last reference. Another one
    // can outlive this close for a moment: a child forked by any thread
    // of the process holds a copy until its exec (O_CLOEXEC closes it only
    // then), and a task reading the process's descriptors holds one while
    // it looks. A delete or unshared open just after this close would then
    // fail with a sharing violation, so the lock is let go explicitly
    // first. (A forked child that closes its copy without an exec would
    // release the parent's lock too; the component never forks.) A file
    // opened without the lock (CreateOwnedTempFile) has none to let go.
    if (locked_) ::flock(fd, LOCK_UN);
    ::close(fd);
    native_ = kInvalid;
    locked_ = false;
  }
}

ErrorCode File::ReadOpen(void* buffer, uint32_t len, uint32_t& read_out) {
  int fd = static_cast<int>(native_);
  ssize_t n;
  do {
    n = ::read(fd, buffer, len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return AccessError(fd);
  read_out = static_cast<uint32_t>(n);
  return kOk;
}

ErrorCode File::ReadAtOpen(uint64_t offset, void* buffer, uint32_t len, uint32_t& read_out) {
  int fd = static_cast<int>(native_);
  ssize_t n;
  do {
    n = ::pread(fd, buffer, len, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return AccessError(fd);
  read_out = static_cast<uint32_t>(n);
  return kOk;
}

ErrorCode File::WriteOpen(const void* buffer, uint32_t len) {
  int fd = static_cast<int>(native_);
  const char* p = static_cast<const char*>(buffer);
  size_t left = len;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AccessError(fd);
    }
    if (n == 0) return kErrorDiskFull;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return kOk;
}

ErrorCode File::CopyRangeTo(File& destination, uint64_t count, uint64_t& copied_out) {
  copied_out = 0;
  if (!IsOpen() || !destination.IsOpen()) return kErrorInvalidHandle;
  const int in = static_cast<int>(native_);
  const int out = static_cast<int>(destination.native_);
  while (copied_out < count) {
    const uint64_t left = count - copied_out;
    const size_t step = left < (1u << 30) ? static_cast<size_t>(left) : (1u << 30);
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, step, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Files the kernel cannot copy between (other file systems on older
      // kernels, special files): the caller's own loop does it.
      if (copied_out == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                              errno == EOPNOTSUPP || errno == EBADF)) {
        return kErrorNotSupported;
      }
      return AccessError(in);
    }
    if (n == 0) break;  // the end of this file
    copied_out += static_cast<uint64_t>(n);
  }
  return kOk;
}

ErrorCode File::Seek(int64_t offset, SeekOrigin origin, uint64_t* new_position) {
  if (!IsOpen()) return kErrorInvalidHandle;
  int whence = SEEK_SET;
  switch (origin) {
    case SeekOrigin::Begin: whence = SEEK_SET; break;
    case SeekOrigin::Current: whence = SEEK_CUR; break;
    case SeekOrigin::End: whence = SEEK_END; break;
  }
  off_t pos = ::lseek(static_cast<int>(native_), static_cast<off_t>(offset), whence);
  if (pos < 0) {
    // A position before the start: Windows' ERROR_NEGATIVE_SEEK.
    if (errno == EINVAL) return kErrorNegativeSeek;
    return ErrorFromLastErrno();
  }
  if (new_position) *new_position = static_cast<uint64_t>(pos);
  return kOk;
}

ErrorCode File::Size(uint64_t& size_out) {
  size_out = 0;
  if (!IsOpen()) return kErrorInvalidHandle;
  struct stat st;
  if (::fstat(static_cast<int>(native_), &st) != 0) return ErrorFromLastErrno();
  size_out = static_cast<uint64_t>(st.st_size);
  return kOk;
}

ErrorCode File::Truncate() {
  if (!IsOpen()) return kErrorInvalidHandle;
  int fd = static_cast<int>(native_);
  off_t pos = ::lseek(fd, 0, SEEK_CUR);
  if (pos < 0) return ErrorFromLastErrno();
  int rc;
  do {
    rc = ::ftruncate(fd, pos);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // ftruncate on a descriptor without write access: EBADF or EINVAL.
    if ((errno == EBADF || errno == EINVAL) && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
      return kErrorAccessDenied;
    return ErrorFromLastErrno();
  }
  return kOk;
}

ErrorCode File::Flush() {
  if (!IsOpen()) return kErrorInvalidHandle;
  int rc;
  do {
    rc = ::fsync(static_cast<int>(native_));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno != EINVAL && errno != EROFS) return ErrorFromLastErrno();  // EINVAL: a pipe
  return kOk;
}

ErrorCode FileDelete(const char* path) {
  if (path == nullptr) return kErrorInvalidParameter;
  if (*path == '\0') return kErrorPathNotFound;
  // Windows' DeleteFile fails while an unshared open holds the file.
  int fd = OpenRetry(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (fd >= 0) {
    ErrorCode code = TakeShareLock(fd, FileShare::All);
    if (code != kOk) {
      ::close(fd);
      return code;
    }
    // A directory is refused by unlink itself (EISDIR: access denied, as
    // DeleteFile answers).
    int rc = ::unlink(path);
    ErrorCode result = rc == 0 ? kOk : ErrorFromLastErrnoForPath(path);
    ::close(fd);
    return result;
  }
  if (::unlink(path) != 0) {
    if (errno == EISDIR) return kErrorAccessDenied;
    return ErrorFromLastErrnoForPath(path);
  }
  return kOk;
}

ErrorCode FileCopy(const char* source, const char* destination, bool overwrite) {
  if (source == nullptr || destination == nullptr) return kErrorInvalidParameter;
  if (*source == '\0' || *destination == '\0') return kErrorPathNotFound;

  File in;
  ErrorCode code = File::Open(source, FileAccess::Read, FileDisposition::OpenExisting,
                              FileShare::All, FileAttribute::Normal, in);
  if (code != kOk) return code;
  int in_fd = static_cast<int>(in.native());
  struct stat src_st;
  if (::fstat(in_fd, &src_st) != 0) return ErrorFromLastErrno();

  struct stat dst_st;
  if (::stat(destination, &dst_st) == 0) {
    if (!overwrite) return kErrorFileExists;
    // Copying a file onto itself would empty it; Windows refuses with a
    // sharing violation.
    if (dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino)
      return kErrorSharingViolation;
    if (S_ISDIR(dst_st.st_mode)) return kErrorAccessDenied;
  }

  // Unshared like CopyFile's destination; emptied only once the lock is held.
  File out;
  code = File::Open(destination, FileAccess::Write,
                    overwrite ? FileDisposition::CreateAlways : FileDisposition::CreateNew,
                    FileShare::None, FileAttribute::Normal, out);
  if (code != kOk) return code;
  int out_fd = static_cast<int>(out.native());

  char buffer[64 * 1024];
  for (;;) {
    uint32_t got = 0;
    code = in.Read(buffer, sizeof buffer, got);
    if (code != kOk) break;
    if (got == 0) break;
    code = out.Write(buffer, got);
    if (code != kOk) break;
  }
  if (code != kOk) {
    out.Close();
    ::unlink(destination);  // CopyFile leaves no partial copy behind
    return code;
  }
  // CopyFile carries the attributes over (a read-only source gives a
  // read-only copy); permission bits are the nearest thing.
  (void)::fchmod(out_fd, src_st.st_mode & 0777);
  return kOk;
}

ErrorCode FileSetAttribute(const char* path, FileAttribute /*attribute*/) {
  // Temporary is a caching hint Linux has no equivalent for; the call still
  // checks that the file is there, as SetFileAttributes does.
  if (path == nullptr) return kErrorInvalidParameter;
  if (*path == '\0') return kErrorPathNotFound;
  struct stat st;
  if (::stat(path, &st) != 0) return ErrorFromLastErrnoForPath(path);
  return kOk;
}

bool FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

ErrorCode FileSizeOf(const char* path, uint64_t& size_out) {
  size_out = 0;
  if (path == nullptr) return kErrorInvalidParameter;
  if (*path == '\0') return kErrorPathNotFound;
  struct stat st;
  if (::stat(path, &st) != 0) return ErrorFromLastErrnoForPath(path);
  if (S_ISDIR(st.st_mode)) return kErrorAccessDenied;
  size_out = static_cast<uint64_t>(st.st_size);
  return kOk;
}

ErrorCode DirectoryCreate(const char* path) {
  if (path == nullptr) return kErrorInvalidParameter;
  if (*path == '\0') return kErrorPathNotFound;
  if (::mkdir(path, 0777) != 0) {
    if (errno == EEXIST) return kErrorAlreadyExists;
    return ErrorFromLastErrnoForPath(path);
  }
  return kOk;
}

ErrorCode DirectoryRemove(const char* path) {
  if (path == nullptr) return kErrorInvalidParameter;
  if (*path == '\0') return kErrorPathNotFound;
  if (::rmdir(path) != 0) {
    int saved = errno;
    if (saved == ENOTEMPTY || saved == EEXIST) return kErrorDirNotEmpty;
    // RemoveDirectory on a file: ERROR_DIRECTORY.
    if (saved == ENOTDIR && FileExists(path)) return kErrorDirectory;
    if (saved == EBUSY) return kErrorSharingViolation;
    return posix::ErrorFromErrnoForPath(saved, path);
  }
  return kOk;
}

bool DirectoryExists(const char* path) {
  return path != nullptr && *path != '\0' && IsDirectoryPath(path);
}

ErrorCode DirectoryList(const char* path, std::vector<std::string>& names_out) {
  names_out.clear();
  if (path == nullptr) return kErrorInvalidParameter;
  if (*path == '\0') return kErrorPathNotFound;
  DIR* dir = ::opendir(path);
  if (dir == nullptr) {
    // FindFirstFile("path\*"): the missing part is always a directory,
    // and a file where the directory should be is ERROR_DIRECTORY.
    if (errno == ENOTDIR && FileExists(path)) return kErrorDirectory;
    if (errno == ENOENT || errno == ENOTDIR) return kErrorPathNotFound;
    return ErrorFromLastErrno();
  }
  ErrorCode code = kOk;
  try {
    for (;;) {
      errno = 0;
      struct dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) code = ErrorFromLastErrno();
        break;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      names_out.emplace_back(name);
    }
  } catch (...) {
    code = kErrorNotEnoughMemory;
  }
  ::closedir(dir);
  if (code != kOk) names_out.clear();
  return code;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == kPathSeparator) return dir + name;
  return dir + kPathSeparator + name;
}

}  // namespace platform
