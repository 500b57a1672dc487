/*
 * Builds an extracted part around a new scratch file, without parsing a message.
 */
#include "support/mime_test.h"

namespace wfmime_test {

std::unique_ptr<wfmime::ExtractedPart> MimeFileTest::MakePart(const std::string& content) {
  auto part = std::make_unique<wfmime::ExtractedPart>();
  part->content = std::make_unique<wfmime::TempFile>();
  // The parser lives only for this statement; the part's TempFile keeps the handle and path.
  part->content->handle() = MakeParser()->CreateScratchFile(part->content->path_buffer());
  EXPECT_EQ(part->content->handle().Write(content.data(), static_cast<uint32_t>(content.size())),
            platform::kOk);
  part->content->Close();
  part->size = static_cast<uint32_t>(content.size());
  return part;
}

}  // namespace wfmime_test
