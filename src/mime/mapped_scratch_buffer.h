// MappedScratchBuffer: scratch memory for decoding one base64 encoded
// word of a header, as a read/write view of a temporary file ("~SY" prefix,
// in the system temporary directory) so that a huge word never costs heap.
// When the file cannot be made the view is backed by paging memory.
//
// Close (also run by the destructor) unmaps the view, closes and deletes
// the file; each step is skipped when there is nothing to release.
//
// A word costs only the system calls of those steps: one exclusive create
// (nothing probes the name or the directory first, and no share lock is
// taken on a file only this holder knows), one size set (with the
// mapping), a flush that starts the write-back without waiting for it,
// and a delete through the handle where the system has one (Windows'
// delete-on-close), else by path.
#pragma once

#include <cstdint>

#include "base/byte_text.h"
#include "mime/mime_result.h"
#include "platform/file.h"
#include "platform/mapped_file.h"

namespace wfmime {

class MappedScratchBuffer {
 public:
  MappedScratchBuffer() = default;
  ~MappedScratchBuffer() { Close(); }
  MappedScratchBuffer(const MappedScratchBuffer&) = delete;
  MappedScratchBuffer& operator=(const MappedScratchBuffer&) = delete;

  // Maps size bytes. kMimeOk, or kMimeOutOfMemory when no mapping or view
  // can be made (the buffer is then closed again).
  uint32_t Open(uint32_t size);
  void Close();

  uint8_t* view() const { return mapping_.data(); }
  uint32_t size() const { return mapping_.size(); }
  // The backing file's path, "" when the view is paging memory.
  const char* path() const { return path_ ? path_.get() : ""; }

  // For tests: called with the backing file's path once it has been made
  // (deleted false) and once it has been deleted (true), on the thread
  // that opened the buffer. Null (the default): nobody is told.
  using FileHook = void (*)(const char* path, bool deleted);
  static void SetFileHook(FileHook hook);

 private:
  platform::File file_;
  wfbase::ByteText path_;         // 261 bytes, as the file's holder keeps it
  platform::MappedView mapping_;  // the view and its mapping object
};

}  // namespace wfmime
