// Readers that take a whole piece of a file into memory. The chunked
// search and copy are members of MimeParser (they step by its ChunkSize).
#pragma once

#include <cstdint>

#include "base/byte_text.h"
#include "mime/extracted_message.h"
#include "mime/mime_result.h"
#include "platform/file.h"

namespace wfmime {

// Reads length bytes from offset into a new NUL-terminated text of
// length + 1 bytes. kMimeOk; kMimeFailed when the seek fails or length is
// 0 (nothing is allocated then); the platform's error code when the read
// or the allocation fails. A file that ends early gives a text that ends
// where the file does; the text's length() is that of the C text, up to
// its first NUL.
uint32_t ReadFileText(wfbase::ByteText& text_out, platform::File& file, uint64_t offset,
                      uint32_t length);

// Reads the part's whole content file into buffer (at least part->size + 1
// bytes) and terminates it: at index size, or where the file ends when it
// is shorter. kMimeOk; kMimeInvalidRecord when the part (or the buffer) is
// missing or has no content file; otherwise the platform's error of the
// open or read.
uint32_t ReadPartContent(const ExtractedPart* part, char* buffer);

}  // namespace wfmime
