// The header block of a message or entity: where it ends, and the walk
// over its lines that stores the recognised fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace wfmime {

class MimeParser;
struct MimeEntity;

struct HeaderEnd {
  uint32_t header_length = 0;  // bytes of the header block
  uint32_t body_start = 0;     // header_length + the separator's length
};

// Searches the file from offset 0 for "\r\n\r\n", and only when the whole
// file lacks one for "\r\n \r\n" (a line holding one space): the header
// block is the bytes before the match, the body starts after it. Without
// either, the whole file is the header block and the body is empty. A
// search that fails counts as not found. kMimeOk, or the platform's error
// when the file's size cannot be had.
uint32_t FindHeaderEnd(const MimeParser& parser, platform::File& file, HeaderEnd& out);
// The same search within the bytes [begin, end) of file, as if they were
// a file of their own: the lengths in out count from begin.
void FindHeaderEndIn(const MimeParser& parser, platform::File& file, uint64_t begin,
                     uint64_t end, HeaderEnd& out);

// Walks the header lines of header_text (header_length bytes; inner NULs
// end a line's text) and stores the recognised fields: the message-level
// ones in the parser, only when is_root; the content fields in entity. A
// line on which anything fails (memory, above all) is abandoned and the
// walk goes on. Never throws.
void ParseHeaderBlock(MimeParser& parser, MimeEntity& entity, const char* header_text,
                      size_t header_length, bool is_root);

}  // namespace wfmime
