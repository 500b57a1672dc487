// A read/write memory mapping over a file, or over paging memory.
#pragma once

#include <cstdint>

#include "platform/error.h"
#include "platform/file.h"

namespace platform {

class MappedView {
 public:
  MappedView() = default;
  ~MappedView();
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  // Maps size bytes read/write. With a backing file (open for reading and
  // writing) the file grows to size; with null the mapping is anonymous
  // memory. kErrorOutOfMemory when the mapping cannot be made;
  // kErrorInvalidParameter for size 0, kErrorInvalidHandle for a closed
  // file, kErrorAccessDenied for one not open for reading and writing.
  ErrorCode Create(File* backing, uint32_t size);
  // The same over a file its caller has just created, empty and open for
  // reading and writing (CreateOwnedTempFile): the checks of the file are
  // left out and its size is set once, to size.
  ErrorCode CreateOverNewFile(File& fresh, uint32_t size);
  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  ErrorCode Flush();
  void Close();  // flushes and unmaps; safe to call twice

 private:
#ifndef _WIN32
  ErrorCode Map(int fd, uint32_t size);
#endif
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  intptr_t mapping_ = 0;  // Windows file-mapping handle; unused on POSIX
};

}  // namespace platform
