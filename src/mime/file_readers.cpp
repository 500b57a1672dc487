// The chunked search and copy of MimeParser, and the whole-text readers.
#include "mime/file_readers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mime/byte_buffer.h"
#include "mime/mime_parser.h"
#include "mime/mime_result.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

// Reads until len bytes are in or the file ends: from the file's position,
// or with `at` from that offset (a read at an offset standing for a seek).
platform::ErrorCode ReadFully(platform::File& file, void* buffer, uint32_t len,
                              uint32_t& read_out, const uint64_t* at = nullptr) {
  read_out = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (read_out < len) {
    uint32_t got = 0;
    platform::ErrorCode code = at == nullptr
                                   ? file.Read(p + read_out, len - read_out, got)
                                   : file.ReadAt(*at + read_out, p + read_out, len - read_out, got);
    if (code != platform::kOk) return code;
    if (got == 0) break;
    read_out += got;
  }
  return platform::kOk;
}

// The first offset of pattern in data, or -1.
int64_t FindBytes(const uint8_t* data, uint32_t len, const uint8_t* pattern, uint32_t n) {
  if (n > len) return -1;
  const uint8_t first = pattern[0];
  const uint8_t* p = data;
  const uint8_t* last_start = data + (len - n);
  while (p <= last_start) {
    p = static_cast<const uint8_t*>(std::memchr(p, first, static_cast<size_t>(last_start - p) + 1));
    if (p == nullptr) return -1;
    if (std::memcmp(p + 1, pattern + 1, n - 1) == 0) return p - data;
    ++p;
  }
  return -1;
}

}  // namespace

uint32_t MimeParser::FindInFile(platform::File& file, const void* pattern, uint32_t n,
                                uint64_t& position_out) const {
  return FindInFileBefore(file, pattern, n, UINT64_MAX, position_out);
}

uint32_t MimeParser::FindInFileBefore(platform::File& file, const void* pattern, uint32_t n,
                                      uint64_t limit, uint64_t& position_out) const {
  uint64_t start = 0;
  platform::ErrorCode code = file.Tell(start);
  if (code != platform::kOk) return code;
  if (n == 0 || pattern == nullptr) return kMimeNotFound;
  const uint32_t result = FindInRange(file, pattern, n, start, limit, position_out, nullptr);
  if (result == kMimeOk || result == kMimeNotFound) {
    file.Seek(static_cast<int64_t>(start), platform::SeekOrigin::Begin);
  }
  return result;
}

uint32_t MimeParser::FindInRange(platform::File& file, const void* pattern, uint32_t n,
                                 uint64_t start, uint64_t limit, uint64_t& position_out,
                                 SearchTail* tail, SearchHead* head) const {
  if (tail != nullptr) tail->known = false;
  if (head != nullptr) head->count = 0;
  if (n == 0 || pattern == nullptr) return kMimeNotFound;

  // The buffer must hold more than the n - 1 bytes carried from one read
  // to the next; a pattern as long as ChunkSize or longer (only a broken
  // boundary is) is searched with a buffer of twice its length.
  const uint64_t wanted = n < ChunkSize ? ChunkSize : 2ull * n;
  if (wanted > UINT32_MAX - 1) return kMimeNotFound;
  const uint32_t read_size = static_cast<uint32_t>(wanted);
  ByteBuffer buffer = AllocateBuffer(static_cast<size_t>(read_size) + 1);
  if (!buffer) return kMimeOutOfMemory;
  // One seek, then reads one after the other: on Win32 a read at an
  // offset is a seek and a read of its own.
  platform::ErrorCode code = file.Seek(static_cast<int64_t>(start), platform::SeekOrigin::Begin);
  if (code != platform::kOk) return code;

  const auto* needle = static_cast<const uint8_t*>(pattern);
  // The last n - 1 bytes of each read stay at the front of the buffer, so
  // a match straddling two reads is seen whole by the next search without
  // seeking back and reading them again.
  uint64_t buffer_start = start;  // file offset of buffer[0]
  uint64_t next_read = start;     // file offset of the next read
  uint32_t kept = 0;
  for (;;) {
    const uint64_t room = limit > next_read ? limit - next_read : 0;
    const uint32_t space = read_size - kept;
    const uint32_t want = room < space ? static_cast<uint32_t>(room) : space;
    uint32_t got = 0;
    if (want > 0) {
      code = ReadFully(file, buffer.get() + kept, want, got);
      if (code != platform::kOk) return code;
    }
    const uint32_t held = kept + got;
    if (head != nullptr && next_read == start) {
      head->count = std::min(got, head->capacity);
      std::memcpy(head->bytes, buffer.get(), head->count);
    }
    // A short read is the end of the file; a read up to the limit is the
    // end of the range: either way everything left is in the buffer.
    const bool at_end = got < want || want == room;
    // Fewer bytes than the pattern's length cannot hold it.
    if (held < n) break;
    int64_t at = FindBytes(buffer.get(), held, needle, n);
    if (at >= 0) {
      position_out = buffer_start + static_cast<uint64_t>(at);
      if (tail != nullptr) {
        const uint32_t after = static_cast<uint32_t>(at) + n;
        const uint32_t count = std::min(held - after, tail->capacity);
        // Known when the buffer holds as many bytes as asked for, or all
        // there are before the end.
        if (count == tail->capacity || at_end) {
          std::memcpy(tail->bytes, buffer.get() + after, count);
          tail->count = count;
          tail->known = true;
        }
      }
      return kMimeOk;
    }
    if (at_end) break;
    kept = n - 1;
    std::memmove(buffer.get(), buffer.get() + held - kept, kept);
    buffer_start += held - kept;
    next_read += got;
  }
  return kMimeNotFound;
}

uint32_t MimeParser::CopyFileRange(platform::File& source, platform::File& destination,
                                   uint64_t count) const {
  if (count == 0) return kMimeOk;
  // The system's own copy holds nothing in this process and costs no
  // round trip per chunk; where there is none, the chunked loop below.
  uint64_t copied = 0;
  if (source.CopyRangeTo(destination, count, copied) == platform::kOk) return kMimeOk;
  if (copied != 0) {
    // Failed part-way: the rest by the loop, which reports the error
    // (the partial output stays, as it does for a failed read).
    count -= copied;
  }
  ByteBuffer buffer = AllocateBuffer(ChunkSize);
  if (!buffer) return platform::kErrorNotEnoughMemory;
  uint64_t remaining = count;
  while (remaining > 0) {
    uint32_t want = remaining < ChunkSize ? static_cast<uint32_t>(remaining) : ChunkSize;
    uint32_t got = 0;
    platform::ErrorCode code = source.Read(buffer.get(), want, got);
    if (code != platform::kOk) return code;
    if (got == 0) break;  // the source ends early: what there was is copied
    code = destination.Write(buffer.get(), got);
    if (code != platform::kOk) return code;
    remaining -= got;
  }
  return kMimeOk;
}

uint32_t ReadFileText(ByteText& text_out, platform::File& file, uint64_t offset,
                      uint32_t length) {
  // Read at the offset, which stands for the seek to it: a closed file or
  // an offset no seek could reach fails as that seek would.
  if (!file.IsOpen() || offset > static_cast<uint64_t>(INT64_MAX)) return kMimeFailed;
  if (length == 0) return kMimeFailed;
  // Not cleared first: the read fills it, and a short read is terminated
  // where it ends.
  ByteText text = ByteText::TryAllocate(length);
  if (!text) return platform::kErrorNotEnoughMemory;
  uint32_t got = 0;
  platform::ErrorCode code = ReadFully(file, text.data(), length, got, &offset);
  if (code != platform::kOk) return code;
  // A file that ends early leaves the rest zero, as a text that ends there.
  if (got < length) std::memset(text.data() + got, 0, length - got);
  // Read as a C text: its length is up to its first NUL.
  text.ShrinkToTerminator();
  text_out = std::move(text);
  return kMimeOk;
}

uint32_t ReadPartContent(const ExtractedPart* part, char* buffer) {
  if (part == nullptr || buffer == nullptr || part->content_path()[0] == '\0') {
    return kMimeInvalidRecord;
  }
  platform::File file;
  platform::ErrorCode code =
      platform::File::Open(part->content_path(), platform::FileAccess::Read,
                           platform::FileDisposition::OpenExisting, platform::FileShare::None,
                           platform::FileAttribute::Normal, file);
  if (code != platform::kOk) return code;
  uint32_t got = 0;
  code = ReadFully(file, buffer, part->size, got);
  // Terminated where the data ends, so a file shorter than the recorded
  // size never exposes the buffer's old bytes.
  buffer[got] = '\0';
  return code;
}

}  // namespace wfmime
