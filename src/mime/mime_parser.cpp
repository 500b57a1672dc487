#include "mime/mime_parser.h"

#include <cstring>

#include "platform/disk.h"

namespace wfmime {

uint32_t MimeParser::ChunkSizeForSectorSize(uint32_t bytes_per_sector) {
  const uint32_t b = bytes_per_sector;
  if (b == 0 || b > 5000) return 4000;
  if (b > 1000) return 2 * b;
  if (b > 800) return 5 * b;
  return 7 * b;  // 512-byte sectors: 3584
}

MimeParser::MimeParser()
    // The platform asks the disk once per process: a parser is made for
    // every header string the engine decodes, and that must cost no
    // system call.
    : ChunkSize(ChunkSizeForSectorSize(platform::CurrentDriveBytesPerSector())) {
  if (ChunkSize < kMinChunkSize) ChunkSize = kMinChunkSize;
}

MimeParser::~MimeParser() { ResetParser(); }

void MimeParser::SetTempDirectory(const char* path) {
  if (path == nullptr) return;
  // A longer directory is cut to what the member holds; no scratch path
  // can be made in it then (CreateScratchFile refuses paths over 259
  // characters), which is what such a directory would give anyway.
  size_t n = std::strlen(path);
  if (n > platform::kMaxPath) n = platform::kMaxPath;
  std::memcpy(temp_directory, path, n);
  temp_directory[n] = '\0';
}

void MimeParser::SetSourceFile(platform::File* file) {
  source_file = file;
  source_size = 0;
  uint64_t size = 0;
  if (file != nullptr && file->Size(size) == platform::kOk) {
    source_size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  }
}

void MimeParser::SetChunkSize(uint32_t chunk_size) {
  ChunkSize = chunk_size < kMinChunkSize ? kMinChunkSize : chunk_size;
}

void MimeParser::ResetParser() {
  message_header_block.reset();
  priority.reset();
  subject.reset();
  reply_to_address.reset();
  reply_to_name.reset();
  message_id.reset();
  date.reset();
  from_address.reset();
  from_name.reset();
  recipients.Clear();
  recipient_count = 0;
  entities.Clear();  // each entity's body file is deleted with it
  entity_count = 0;
  current_index = 0;
  source_file = nullptr;
  source_size = 0;
}

}  // namespace wfmime
