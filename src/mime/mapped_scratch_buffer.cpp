#include "mime/mapped_scratch_buffer.h"
#include "mime/scratch_path.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platform/temp_files.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

std::atomic<MappedScratchBuffer::FileHook> g_file_hook{nullptr};

void TellHook(const char* path, bool deleted) {
  const MappedScratchBuffer::FileHook hook = g_file_hook.load(std::memory_order_relaxed);
  if (hook != nullptr) hook(path, deleted);
}

}  // namespace

void MappedScratchBuffer::SetFileHook(FileHook hook) { g_file_hook.store(hook); }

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
      platform::CreateOwnedTempFile(directory.c_str(), "~SY", path, file_) == platform::kOk) {
    if (path.size() <= platform::kMaxPath) {
      std::memcpy(path_.data(), path.c_str(), path.size() + 1);
      TellHook(path_.get(), false);
    } else {
      platform::DeleteOwnedTempFile(file_, path.c_str());
    }
  }
  // Without a file the mapping is paging memory.
  const platform::ErrorCode mapped = file_.IsOpen() ? mapping_.CreateOverNewFile(file_, size)
                                                    : mapping_.Create(nullptr, size);
  if (mapped != platform::kOk) {
    Close();
    return kMimeOutOfMemory;
  }
  return kMimeOk;
}

void MappedScratchBuffer::Close() {
  mapping_.Close();  // flushes the whole view, unmaps it, closes the mapping
  if (path_ && path_.get()[0] != '\0') {
    platform::DeleteOwnedTempFile(file_, path_.get());  // closes the file too
    TellHook(path_.get(), true);
  } else {
    file_.Close();
  }
  path_.reset();
}

}  // namespace wfmime
