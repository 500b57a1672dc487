#include "mime/mapped_scratch_buffer.h"
#include "mime/scratch_path.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/temp_files.h"

namespace wfmime {

using wfbase::ByteText;

uint32_t MappedScratchBuffer::Open(uint32_t size) {
  Close();
  try {
    path_ = ByteText::Allocate(platform::kMaxPath + 1);
  } catch (const std::bad_alloc&) {
    return kMimeOutOfMemory;
  }
  // Always the system directory: header strings are decoded by the engine
  // too, which has no parser directory of its own.
  std::string directory;
  std::string path;
  if (platform::SystemTempDirectory(directory) == platform::kOk && ScratchPathFits(directory) &&
      platform::CreateUniqueTempFile(directory.c_str(), "~SY", path) == platform::kOk) {
    if (path.size() <= platform::kMaxPath) {
      std::memcpy(path_.data(), path.c_str(), path.size() + 1);
      platform::File::Open(path_.get(), platform::FileAccess::ReadWrite,
                           platform::FileDisposition::CreateAlways, platform::FileShare::None,
                           platform::FileAttribute::Temporary, file_);
    } else {
      platform::FileDelete(path.c_str());
    }
  }
  // Without a file the mapping is paging memory.
  if (mapping_.Create(file_.IsOpen() ? &file_ : nullptr, size) != platform::kOk) {
    Close();
    return kMimeOutOfMemory;
  }
  return kMimeOk;
}

void MappedScratchBuffer::Close() {
  mapping_.Close();  // flushes the whole view, unmaps it, closes the mapping
  file_.Close();
  if (path_) {
    if (path_.get()[0] != '\0') platform::FileDelete(path_.get());
    path_.reset();
  }
}

}  // namespace wfmime
