// The extraction records and the mapped scratch buffer: ownership and
// release of what they hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/extracted_message.h"
#include "mime/mapped_scratch_buffer.h"
#include "mime/mime_parser.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::ExtractedMessage;
using wfmime::ExtractedPart;

// Checks who owns the files behind extraction results and when they are deleted. An
// ExtractedMessage owns its linked parts, a part owns its content holder, and the holder deletes
// its file, so a Reset or a replaced holder has to reach the disk. MappedScratchBuffer follows the
// same rule for a file that is mapped into memory. Paths are copied into strings first, since the
// buffers they come from go away with their owners.
class RecordsTest : public MimeFileTest {};

TEST_F(RecordsTest, PartsAreLinkedInOrderAndFreedWithTheirFiles) {
  // Serves only to create scratch files; nothing is parsed.
  std::unique_ptr<wfmime::MimeParser> parser = MakeParser();
  std::string paths[3];
  {
    ExtractedMessage message;
    for (int i = 0; i < 3; ++i) {
      auto part = std::make_unique<ExtractedPart>();
      part->content = std::make_unique<wfmime::TempFile>();
      part->content->handle() = parser->CreateScratchFile(part->content->path_buffer());
      // Closing gives up the handle but keeps the file, as the FileExists check before Reset
      // shows.
      part->content->Close();
      paths[i] = part->content_path();
      // The size serves as a marker, so the order of the list can be read back as 0, 1, 2.
      part->size = static_cast<uint32_t>(i);
      message.parts.Append(std::move(part));
    }
    message.recipients.Append(std::make_unique<wfmime::ExtractedRecipient>());
    ASSERT_EQ(message.parts.size(), 3u);
    const ExtractedPart* first = message.parts.first();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->previous, nullptr);
    EXPECT_EQ(first->size, 0u);
    EXPECT_EQ(first->next->size, 1u);
    EXPECT_EQ(first->next->next->size, 2u);
    EXPECT_EQ(first->next->next, message.parts.last());
    // The backward links are checked too, as Append has to maintain both directions.
    EXPECT_EQ(message.parts.last()->previous, first->next);
    EXPECT_EQ(message.parts.last()->next, nullptr);
    for (const std::string& path : paths) EXPECT_TRUE(platform::FileExists(path.c_str())) << path;

    message.subject = wfbase::ByteText::Copy("s");
    message.Reset();
    EXPECT_TRUE(message.parts.empty());
    EXPECT_TRUE(message.recipients.empty());
    EXPECT_FALSE(message.subject);
    for (const std::string& path : paths) EXPECT_FALSE(platform::FileExists(path.c_str())) << path;
  }
}

TEST_F(RecordsTest, AHugeListIsFreedWithoutRecursion) {
  // A recursive release would need a stack frame per part.
  ExtractedMessage message;
  // The parts have no content, so no files are created.
  for (int i = 0; i < 300000; ++i) message.parts.Append(std::make_unique<ExtractedPart>());
  EXPECT_EQ(message.parts.size(), 300000u);
  message.Reset();
  EXPECT_EQ(message.parts.first(), nullptr);
}

TEST_F(RecordsTest, ContentPathFollowsTheHolder) {
  ExtractedPart part;
  EXPECT_STREQ(part.content_path(), "");
  part.content = std::make_unique<wfmime::TempFile>();
  // The parser is a temporary that is destroyed at the end of this statement. The file belongs to
  // the holder and is not tied to the parser's life.
  part.content->handle() = MakeParser()->CreateScratchFile(part.content->path_buffer());
  const std::string first = part.content_path();
  EXPECT_FALSE(first.empty());
  part.content = std::make_unique<wfmime::TempFile>();  // the old holder deletes its file
  EXPECT_STREQ(part.content_path(), "");
  EXPECT_FALSE(platform::FileExists(first.c_str()));
}

TEST_F(RecordsTest, MappedScratchBufferIsAWritableViewOfASyFile) {
  std::string path;
  {
    wfmime::MappedScratchBuffer buffer;
    ASSERT_EQ(buffer.Open(1000), 0u);
    ASSERT_NE(buffer.view(), nullptr);
    EXPECT_EQ(buffer.size(), 1000u);
    path = buffer.path();
    ASSERT_FALSE(path.empty());
    // The file lies in the system's temporary directory, not in dir_. The name is read right
    // behind that prefix, so PrivateSystemTemp() has to end with a separator.
    EXPECT_EQ(path.compare(0, PrivateSystemTemp().size(), PrivateSystemTemp()), 0) << path;
    EXPECT_EQ(path.substr(PrivateSystemTemp().size(), 3), "~SY") << path;
    EXPECT_TRUE(platform::FileExists(path.c_str()));
    buffer.view()[0] = 'a';
    // The last valid byte of 1000: writing at both ends shows that the view covers the whole size.
    buffer.view()[999] = 'z';
    buffer.Close();
    EXPECT_EQ(buffer.view(), nullptr);
    EXPECT_FALSE(platform::FileExists(path.c_str()));
    buffer.Close();  // twice is harmless
    ASSERT_EQ(buffer.Open(10), 0u);  // and it can be opened again
  }  // the destructor releases the second one
}

TEST_F(RecordsTest, MappedScratchBufferOfNothingFails) {
  wfmime::MappedScratchBuffer buffer;
  // A size of zero gives 14, the number of kMimeOutOfMemory, instead of an empty view.
  EXPECT_EQ(buffer.Open(0), 14u);
  EXPECT_EQ(buffer.view(), nullptr);
  // Nothing is left behind: the TearDown check counts the files.
}

}  // namespace
}  // namespace wfmime_test
