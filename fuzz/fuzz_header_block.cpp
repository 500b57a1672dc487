// ParseHeaderBlock on a header block, as the message's own (first byte
// even) or a part's.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "mime/header_block.h"
#include "mime/mime_entity.h"
#include "mime/mime_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool is_root = (data[0] & 1) == 0;
  auto parser = std::make_unique<wfmime::MimeParser>();
  wfmime::MimeEntity entity;
  // Exactly the block's bytes, no terminator: the length bounds the walk.
  std::unique_ptr<char[]> block = std::make_unique<char[]>(size - 1);
  std::memcpy(block.get(), data + 1, size - 1);
  wfmime::ParseHeaderBlock(*parser, entity, block.get(), size - 1, is_root);
  if (parser->recipient_count != parser->recipients.Count()) std::abort();
  for (int32_t i = 0; i < parser->recipient_count; ++i) {
    const wfmime::MimeRecipient* r = parser->recipients.Get(i);
    if (r == nullptr || !r->address || r->type < 1 || r->type > 3) std::abort();
  }
  if (!is_root && (parser->subject || parser->from_address || parser->recipient_count != 0)) std::abort();
  parser.reset();
  wfmime_fuzz::CheckNoFilesLeft();
  return 0;
}
