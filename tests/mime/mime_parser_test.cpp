// MimeParser's I/O settings: the ChunkSize rule, the temporary directory,
// the source file, and the arrays it keeps its results in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/dynamic_array.h"
#include "mime/mime_parser.h"
#include "platform/disk.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::CDynamicArray;
using wfmime::CDynamicArrayException;
using wfmime::MimeParser;

// Checks the settings a MimeParser keeps between messages, what ResetParser and destruction
// release, and the CDynamicArray that holds its entities and recipients. The settings tests need
// no files; the MimeParserFiles tests put real scratch files into entities and watch them
// disappear. The array tests cover late allocation, growth, ownership and the index bound, on
// which the parser's own cleanup rests.
TEST(ChunkSize, FollowsTheSectorSize) {
  struct Row {
    uint32_t sector;
    uint32_t chunk;
  };
  // The rows fix both sides of each limit. Sectors of 1 to 800 bytes are multiplied by 7 (512
  // gives 3584), 801 to 1000 by 5 (900 gives 4500), and 1001 to 5000 by 2 (2048 gives 4096). Zero
  // and sizes above 5000 give 4000.
  const Row rows[] = {
      {512, 3584},  {2048, 4096}, {900, 4500},  {6000, 4000}, {0, 4000},    {4096, 8192},
      {5000, 10000}, {5001, 4000}, {1001, 2002}, {1000, 5000}, {801, 4005}, {800, 5600},
      {1, 7},        {256, 1792},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    EXPECT_EQ(MimeParser::ChunkSizeForSectorSize(rows[i].sector), rows[i].chunk)
        << "row " << i << ": sector " << rows[i].sector;
  }
}

TEST(ChunkSize, ConstructionUsesTheCurrentDrive) {
  MimeParser parser;
  // The sector size depends on the machine, so the expected value is computed, not written as a
  // number.
  EXPECT_EQ(parser.ChunkSize,
            MimeParser::ChunkSizeForSectorSize(platform::CurrentDriveBytesPerSector()));
}

TEST(ChunkSize, SetChunkSizeKeepsTheMinimum) {
  MimeParser parser;
  parser.SetChunkSize(1);
  EXPECT_EQ(parser.ChunkSize, MimeParser::kMinChunkSize);
  // 9 is not below the minimum and is taken as it is, although it is no multiple of a sector.
  parser.SetChunkSize(9);
  EXPECT_EQ(parser.ChunkSize, 9u);
}

TEST(MimeParserSettings, TempDirectoryIsCopiedAndNullKeepsIt) {
  MimeParser parser;
  EXPECT_STREQ(parser.temp_directory, "");
  std::string dir = "some/dir";
  parser.SetTempDirectory(dir.c_str());
  dir[0] = 'X';  // a copy, not the caller's buffer
  EXPECT_STREQ(parser.temp_directory, "some/dir");
  parser.SetTempDirectory(nullptr);
  EXPECT_STREQ(parser.temp_directory, "some/dir");
  // An empty string, unlike null, does replace the stored directory.
  parser.SetTempDirectory("");
  EXPECT_STREQ(parser.temp_directory, "");
}

TEST(MimeParserSettings, TooLongTempDirectoryNeverOverrunsTheMember) {
  MimeParser parser;
  const std::string long_dir(400, 'd');
  parser.SetTempDirectory(long_dir.c_str());
  // The path is cut, not refused: 259 of the 400 characters remain, followed by the terminating
  // NUL.
  EXPECT_EQ(std::string(parser.temp_directory), std::string(259, 'd'));
}

class MimeParserFiles : public MimeFileTest {};

TEST_F(MimeParserFiles, SetSourceFileRecordsTheSize) {
  // Declared before the parser and so destroyed after it; the parser stores only the address.
  platform::File source = InputFile("0123456789");
  std::unique_ptr<MimeParser> parser = MakeParser();
  parser->SetSourceFile(&source);
  EXPECT_EQ(parser->source_file, &source);
  EXPECT_EQ(parser->source_size, 10u);
  parser->ResetParser();
  EXPECT_EQ(parser->source_file, nullptr);
  EXPECT_TRUE(source.IsOpen()) << "the parser does not own the source";
}

TEST_F(MimeParserFiles, ResetReleasesResultsAndDeletesBodyFiles) {
  std::unique_ptr<MimeParser> parser = MakeParser();
  auto entity = std::make_unique<wfmime::MimeEntity>();
  // The handle and the path both go into the entity's holder, since the holder needs the path to
  // delete the file.
  entity->body_file.handle() = parser->CreateScratchFile(entity->body_file.path_buffer());
  ASSERT_TRUE(entity->body_file.IsOpen());
  // A copy, because the reset destroys the entity along with its path buffer.
  const std::string body_path = entity->body_file.path();
  parser->entities.Set(0, std::move(entity));
  // The counts are fields of their own beside the arrays. No parse runs here, so the test sets
  // them by hand to see them cleared.
  parser->entity_count = 1;
  parser->subject = wfbase::ByteText::Copy("s");
  parser->recipients.Set(0, std::make_unique<wfmime::MimeRecipient>());
  parser->recipient_count = 1;
  parser->SetChunkSize(100);
  parser->ResetParser();
  EXPECT_FALSE(platform::FileExists(body_path.c_str()));
  EXPECT_FALSE(parser->subject);
  EXPECT_EQ(parser->entities.Count(), 0);
  EXPECT_EQ(parser->recipients.Count(), 0);
  EXPECT_EQ(parser->entity_count, 0);
  EXPECT_EQ(parser->recipient_count, 0);
  // Settings outlast a reset; only results and the source are dropped.
  EXPECT_EQ(parser->ChunkSize, 100u);
  EXPECT_STREQ(parser->temp_directory, dir_.path().c_str());
}

TEST_F(MimeParserFiles, DestroyingTheParserDeletesBodyFiles) {
  std::string body_path;
  {
    std::unique_ptr<MimeParser> parser = MakeParser();
    // Set hands back a plain pointer for use while the array keeps ownership.
    wfmime::MimeEntity* entity = parser->entities.Set(0, std::make_unique<wfmime::MimeEntity>());
    entity->body_file.handle() = parser->CreateScratchFile(entity->body_file.path_buffer());
    body_path = entity->body_file.path();
    ASSERT_TRUE(platform::FileExists(body_path.c_str()));
  }
  EXPECT_FALSE(platform::FileExists(body_path.c_str()));
}

// Keeps the number of living instances in the caller's variable, which must outlive them.
struct Counted {
  explicit Counted(int& live) : live_(live) { ++live_; }
  ~Counted() { --live_; }
  int& live_;
};

TEST(CDynamicArray, StorageComesWithTheFirstAccess) {
  CDynamicArray<int> array(20);
  EXPECT_FALSE(array.HasStorage());
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Get(0), nullptr);
  EXPECT_FALSE(array.HasStorage()) << "a read does not allocate";
  array.Set(0, std::make_unique<int>(7));
  EXPECT_TRUE(array.HasStorage());
  // The constructor's argument is the size of the first allocation, not a limit.
  EXPECT_EQ(array.Capacity(), 20);
  EXPECT_EQ(*array.Get(0), 7);
}

TEST(CDynamicArray, GrowsToIndexPlusElevenAndCountsPastTheHighestIndex) {
  struct Row {
    int32_t index;
    int32_t capacity_after;
    int32_t count_after;
  };
  // One array, indices accessed in this order.
  const Row rows[] = {{0, 2, 1}, {1, 2, 2}, {2, 13, 3}, {12, 13, 13}, {5, 13, 13}, {13, 24, 14}, {40, 51, 41}};
  CDynamicArray<int> array(2);
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    array.Set(rows[i].index, std::make_unique<int>(rows[i].index));
    EXPECT_EQ(array.Capacity(), rows[i].capacity_after) << "row " << i;
    EXPECT_EQ(array.Count(), rows[i].count_after) << "row " << i;
  }
  // Checked after the last growth, so the elements must have survived each move to larger storage.
  for (const Row& row : rows) EXPECT_EQ(*array.Get(row.index), row.index);
  // A slot below the count that was never set reads as null, so callers have to expect gaps.
  EXPECT_EQ(array.Get(3), nullptr);
}

TEST(CDynamicArray, OwnsItsElements) {
  int live = 0;
  {
    CDynamicArray<Counted> array(2);
    array.Set(0, std::make_unique<Counted>(live));
    array.Set(5, std::make_unique<Counted>(live));
    array.Set(5, std::make_unique<Counted>(live));  // replaces and destroys
    // Three were made, and the one replaced at index 5 is already gone.
    EXPECT_EQ(live, 2);
    array.Clear();
    EXPECT_EQ(live, 0);
    EXPECT_EQ(array.Count(), 0);
    // The array stays usable after Clear; this element is left for the destructor.
    array.Set(1, std::make_unique<Counted>(live));
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

TEST(CDynamicArray, AnIndexOutsideTheBoundThrows) {
  CDynamicArray<int> array(2);
  EXPECT_THROW(array.Slot(-1), CDynamicArrayException);
  EXPECT_THROW(array.Slot(CDynamicArray<int>::kMaxSlots), CDynamicArrayException);
  // A refused index must not change the count.
  EXPECT_EQ(array.Count(), 0);
  EXPECT_NO_THROW(array.Slot(CDynamicArray<int>::kMaxSlots - 1));
  // Index + 11 would exceed the bound here, so growth is capped at kMaxSlots.
  EXPECT_EQ(array.Capacity(), CDynamicArray<int>::kMaxSlots);
}

}  // namespace
}  // namespace wfmime_test
