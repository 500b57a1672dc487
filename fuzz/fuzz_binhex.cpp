// DecodeBinHexPart on a part whose content file holds the input (after a
// first byte that picks the chunk size).
#include <cstdlib>
#include <memory>

#include "fuzz_support.h"
#include "mime/binhex.h"
#include "mime/extracted_message.h"
#include "mime/mime_entity.h"
#include "mime/mime_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  {
    wfmime::MimeParser parser;
    parser.SetTempDirectory(wfmime_fuzz::ScratchDirectory().c_str());
    parser.SetChunkSize(wfmime_fuzz::ChunkSizeFromByte(data[0]));
    wfmime::ExtractedPart part;
    part.content = std::make_unique<wfmime::TempFile>();
    part.content->handle() = parser.CreateScratchFile(part.content->path_buffer());
    if (!part.content->IsOpen()) std::abort();
    if (part.content->handle().Write(data + 1, static_cast<uint32_t>(size - 1)) != platform::kOk) std::abort();
    part.content->Close();
    part.size = static_cast<uint32_t>(size - 1);

    const uint32_t result = wfmime::DecodeBinHexPart(&part, parser);
    if (result == wfmime::kMimeOk) {
      if (!(part.kind & wfmime::kEntityDecoded) || !part.content) std::abort();
      uint64_t on_disk = 0;
      if (platform::FileSizeOf(part.content_path(), on_disk) != platform::kOk || on_disk != part.size) {
        std::abort();
      }
    } else if (part.kind != 0 || part.size != size - 1) {
      std::abort();  // a failure leaves the part as it was
    }
  }
  wfmime_fuzz::CheckNoFilesLeft();
  return 0;
}
