// Memory mappings, Win32 backend.
#include <windows.h>

#include "platform/mapped_file.h"

namespace platform {

MappedView::~MappedView() { Close(); }

// Closes an earlier view first, so a failed Create leaves the object empty. A backing file must be
// open for both reading and writing, as PAGE_READWRITE demands, and it stays the caller's to
// close.
ErrorCode MappedView::Create(File* backing, uint32_t size) {
  Close();
  if (size == 0) return kErrorInvalidParameter;
  HANDLE file = INVALID_HANDLE_VALUE;  // paging memory
  if (backing != nullptr) {
    if (!backing->IsOpen()) return kErrorInvalidHandle;
    file = reinterpret_cast<HANDLE>(backing->native());
  }
  // With a file smaller than size, the mapping grows it.
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, size, nullptr);
  if (mapping == nullptr) {
    DWORD e = GetLastError();
    if (e == ERROR_ACCESS_DENIED || e == ERROR_DISK_FULL) return e;
    return kErrorOutOfMemory;
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size);
  if (view == nullptr) {
    CloseHandle(mapping);
    return kErrorOutOfMemory;
  }
  // The members are set only once both steps have succeeded, so Close never meets a half-made
  // mapping.
  data_ = static_cast<uint8_t*>(view);
  size_ = size;
  mapping_ = reinterpret_cast<intptr_t>(mapping);
  return kOk;
}

// CreateFileMapping sets the new file's size as it maps it: nothing to
// leave out.
ErrorCode MappedView::CreateOverNewFile(File& fresh, uint32_t size) { return Create(&fresh, size); }

ErrorCode MappedView::Flush() {
  if (data_ == nullptr) return kErrorInvalidHandle;
  // A length of 0 means from data_ to the end of the mapping. This starts the writing of changed
  // pages; File::Flush is what waits for the disk.
  if (!FlushViewOfFile(data_, 0)) {
    DWORD e = GetLastError();
    return e != 0 ? e : kErrorGenFailure;
  }
  return kOk;
}

void MappedView::Close() {
  if (data_ != nullptr) {
    FlushViewOfFile(data_, 0);
    UnmapViewOfFile(data_);
  }
  if (mapping_ != 0) CloseHandle(reinterpret_cast<HANDLE>(mapping_));
  data_ = nullptr;
  size_ = 0;
  mapping_ = 0;
}

}  // namespace platform
