// Memory mappings, POSIX backend.
#include "platform/mapped_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/errno_map.h"

namespace platform {

namespace {

// Works both ways: ftruncate extends a short file with zero bytes and cuts a long one. A signal
// that interrupts it only causes another try.
ErrorCode SetSize(int fd, uint32_t size) {
  int rc;
  do {
    rc = ::ftruncate(fd, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? kOk : posix::ErrorFromLastErrno();
}

}  // namespace

MappedView::~MappedView() { Close(); }

ErrorCode MappedView::Create(File* backing, uint32_t size) {
  // Dropping the old view first means that any failure below leaves the view empty.
  Close();
  if (size == 0) return kErrorInvalidParameter;
  int fd = -1;
  if (backing != nullptr) {
    if (!backing->IsOpen()) return kErrorInvalidHandle;
    fd = static_cast<int>(backing->native());
    int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1) return posix::ErrorFromLastErrno();
    // A read/write view needs a file open for both, as on Windows.
    if ((flags & O_ACCMODE) != O_RDWR) return kErrorAccessDenied;
    struct stat st;
    if (::fstat(fd, &st) != 0) return posix::ErrorFromLastErrno();
    // The file grows but is not cut here: with size 4096, a 100-byte file becomes 4096 bytes,
    // while an 8192-byte file keeps its length and has its first 4096 mapped. Touching mapped
    // pages wholly past the end of a file raises SIGBUS.
    if (static_cast<uint64_t>(st.st_size) < size) {
      const ErrorCode code = SetSize(fd, size);
      if (code != kOk) return code;
    }
  }
  return Map(fd, size);
}

ErrorCode MappedView::CreateOverNewFile(File& fresh, uint32_t size) {
  Close();
  if (size == 0) return kErrorInvalidParameter;
  if (!fresh.IsOpen()) return kErrorInvalidHandle;
  const int fd = static_cast<int>(fresh.native());
  // Unlike Create, this sets the length unconditionally, so a longer file loses its tail.
  const ErrorCode code = SetSize(fd, size);
  return code != kOk ? code : Map(fd, size);
}

// fd -1: anonymous memory.
ErrorCode MappedView::Map(int fd, uint32_t size) {
  // MAP_SHARED carries writes through to the file. The mapping outlives the descriptor, so closing
  // the file does not end the view.
  void* p = fd >= 0
                ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return kErrorOutOfMemory;
  data_ = static_cast<uint8_t*>(p);
  size_ = size;
  mapping_ = fd >= 0 ? 1 : 0;  // 1: file-backed
  return kOk;
}

ErrorCode MappedView::Flush() {
  if (data_ == nullptr) return kErrorInvalidHandle;
  if (mapping_ == 0) return kOk;  // anonymous memory has nowhere to go
  // MS_ASYNC does not wait for the disk, so kOk is no proof that the data has reached it.
  if (::msync(data_, size_, MS_ASYNC) != 0) return posix::ErrorFromLastErrno();
  return kOk;
}

void MappedView::Close() {
  if (data_ != nullptr) {
    if (mapping_ != 0) ::msync(data_, size_, MS_ASYNC);
    ::munmap(data_, size_);
  }
  // Cleared fields make a repeated Close, such as the destructor's, do nothing.
  data_ = nullptr;
  size_ = 0;
  mapping_ = 0;
}

}  // namespace platform
