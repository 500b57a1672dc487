#include "mime/uuencoded_blocks.h"

#include <cstring>
#include <memory>

#include "mime/mime_parser.h"

namespace wfmime {

using wfbase::ByteText;

namespace {

// "begin", a space and the three mode digits.
constexpr size_t kBeginLineLead = 9;
// The "end" word, its line break and one more character.
constexpr size_t kEndLineSkip = 6;
constexpr size_t kMaxBlockNameLength = 260;

const char* SkipAny(const char* p, const char* set) {
  while (*p != '\0' && std::strchr(set, *p) != nullptr) ++p;
  return p;
}

// At most n characters further, never past the terminator.
const char* Advance(const char* p, size_t n) {
  while (n-- > 0 && *p != '\0') ++p;
  return p;
}

void StoreEncodedData(const MimeParser& parser, ExtractedPart& part, const char* data,
                      uint32_t size) {
  part.content = std::make_unique<TempFile>();
  part.content->handle() = parser.CreateScratchFile(part.content->path_buffer());
  if (part.content->IsOpen()) part.content->handle().Write(data, size);
  part.content->Close();
  part.size = size;
}

}  // namespace

void ExtractUuencodedBlocks(const MimeParser& parser, ByteText& body_text,
                            RecordList<ExtractedPart>& parts) {
  if (body_text.IsNullOrEmpty()) return;
  char* text = body_text.data();
  char* first_block = std::strstr(text, "begin 6");
  if (first_block == nullptr) return;

  const char* block = first_block;
  while (block != nullptr) {
    ExtractedPart* part = parts.Append(std::make_unique<ExtractedPart>());
    part->kind = kEntityAttachment;

    const char* name = SkipAny(Advance(block, kBeginLineLead), " ");
    const char* line_end = std::strchr(name, '\r');
    if (line_end == nullptr || line_end == name) break;
    size_t name_length = static_cast<size_t>(line_end - name);
    if (name_length > kMaxBlockNameLength) name_length = kMaxBlockNameLength;
    // The name is kept as the message wrote it: it is shown, and made
    // safe only where it becomes part of a path.
    part->name = ByteText::Copy(name, name_length);
    part->file_name = ByteText::Copy(name, name_length);

    const char* data = SkipAny(line_end, " \r\n");
    const char* end = std::strstr(data, "end");
    if (end == nullptr) break;
    part->media_type = ByteText::Copy("application");
    part->subtype = ByteText::Copy("x-uuencode");
    part->transfer_encoding = ByteText::Copy("x-uuencode");
    // The data run to the line break before "end"; a block too short to
    // hold that line break has no data and gets no content file.
    const size_t span = static_cast<size_t>(end - data);
    if (span >= 2 && span - 2 <= UINT32_MAX) {
      StoreEncodedData(parser, *part, data, static_cast<uint32_t>(span - 2));
    }
    block = std::strstr(Advance(end, kEndLineSkip), "begin 6");
  }
  *first_block = '\0';
  body_text.ShrinkToTerminator();
}

}  // namespace wfmime
