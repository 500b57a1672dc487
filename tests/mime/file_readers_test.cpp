// The chunked search and copy, and the whole-text readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/extracted_message.h"
#include "mime/file_readers.h"
#include "mime/mime_parser.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::MimeParser;

class FileReadersTest : public MimeFileTest {};

uint64_t Position(platform::File& file) {
  uint64_t at = 0;
  EXPECT_EQ(file.Tell(at), platform::kOk);
  return at;
}

// Searches run from a start offset with several chunk sizes; the pattern
// straddles chunk boundaries for some of them.
TEST_F(FileReadersTest, FindInFileTable) {
  struct Row {
    std::string data;
    std::string pattern;
    uint64_t start;
    uint32_t result;
    uint64_t found_at;
  };
  std::string long_text(5000, 'a');
  long_text.replace(3580, 8, "--bound\r");  // across the 3584-byte chunk
  const Row rows[] = {
      {"hello world", "world", 0, 0, 6},
      {"hello world", "d", 0, 0, 10},               // the file's last byte
      {"hello world", "hello world", 0, 0, 0},      // the whole file
      {"hello world", "hello world!", 0, 1, 0},     // longer than the file
      {"hello world", "o", 5, 0, 7},                // from the position, not 0
      {"hello world", "hello", 1, 1, 0},            // only before the position
      {"hello world", "", 0, 1, 0},                 // an empty pattern
      {"", "x", 0, 1, 0},                           // an empty file
      {"abcabcabd", "abd", 0, 0, 6},
      {"HELLO", "hello", 0, 1, 0},                  // case matters
      {std::string("a\0b\0c", 5), std::string("\0c", 2), 0, 0, 3},
      {long_text, "--bound\r", 0, 0, 3580},
      {long_text, "--bound\r", 3581, 1, 0},
      {std::string(7168, 'x') + "\r\n\r\n", "\r\n\r\n", 0, 0, 7168},  // exact chunk multiples
  };
  const uint32_t chunk_sizes[] = {7, 8, 9, 10, 11, 16, 3584, 4096};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    for (uint32_t chunk : chunk_sizes) {
      const Row& row = rows[i];
      platform::File file = InputFile(row.data);
      std::unique_ptr<MimeParser> parser = MakeParser(chunk);
      ASSERT_EQ(file.Seek(static_cast<int64_t>(row.start), platform::SeekOrigin::Begin), platform::kOk);
      uint64_t at = 12345;
      uint32_t result = parser->FindInFile(file, row.pattern.data(),
                                           static_cast<uint32_t>(row.pattern.size()), at);
      const uint32_t expected = row.result;
      EXPECT_EQ(result, expected) << "row " << i << " chunk " << chunk;
      if (expected == 0) {
        EXPECT_EQ(at, row.found_at) << "row " << i << " chunk " << chunk;
      }
      EXPECT_EQ(Position(file), row.start) << "row " << i << " chunk " << chunk << ": position restored";
    }
  }
}

TEST_F(FileReadersTest, FindInFileFindsTheFirstOfSeveralMatches) {
  std::string data = std::string(10, '.') + "XY" + std::string(20, '.') + "XY";
  for (uint32_t chunk = 7; chunk < 40; ++chunk) {
    platform::File file = InputFile(data);
    uint64_t at = 0;
    EXPECT_EQ(MakeParser(chunk)->FindInFile(file, "XY", 2, at), 0u) << chunk;
    EXPECT_EQ(at, 10u) << chunk;
  }
}

TEST_F(FileReadersTest, FindInFileFindsPatternsAsLongAsAChunkOrLonger) {
  struct Row {
    size_t pattern_length;
    size_t offset;
  };
  const Row rows[] = {{7, 0}, {7, 1}, {7, 13}, {8, 6}, {20, 3}, {20, 40}, {100, 5}};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    std::string pattern;
    for (size_t k = 0; k < rows[i].pattern_length; ++k) pattern += static_cast<char>('A' + k % 26);
    std::string data = std::string(rows[i].offset, '.') + pattern + std::string(9, '.');
    platform::File file = InputFile(data);
    uint64_t at = 0;
    EXPECT_EQ(MakeParser(7)->FindInFile(file, pattern.data(), static_cast<uint32_t>(pattern.size()), at),
              0u)
        << "row " << i;
    EXPECT_EQ(at, rows[i].offset) << "row " << i;
  }
}

// A limit makes the bytes before it searched as a file of their own: a
// match must end at or before it.
TEST_F(FileReadersTest, FindInFileBeforeStopsAtTheLimit) {
  struct Row {
    uint64_t start;
    uint64_t limit;
    uint32_t result;
    uint64_t found_at;
  };
  // "--b" at 20 (ends at 23) and at 5000 (ends at 5003).
  std::string data(6000, '.');
  data.replace(20, 3, "--b");
  data.replace(5000, 3, "--b");
  const Row rows[] = {
      {0, 23, 0, 20},      // ending exactly at the limit
      {0, 22, 1, 0},       // one byte short
      {21, 5003, 0, 5000}, // across several reads
      {21, 5002, 1, 0},
      {21, 21, 1, 0},      // an empty range
      {30, 10, 1, 0},      // a limit before the start
      {21, UINT64_MAX, 0, 5000},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    for (uint32_t chunk : {7u, 11u, 3584u}) {
      const Row& row = rows[i];
      platform::File file = InputFile(data);
      ASSERT_EQ(file.Seek(static_cast<int64_t>(row.start), platform::SeekOrigin::Begin),
                platform::kOk);
      uint64_t at = 12345;
      EXPECT_EQ(MakeParser(chunk)->FindInFileBefore(file, "--b", 3, row.limit, at), row.result)
          << "row " << i << " chunk " << chunk;
      if (row.result == 0) {
        EXPECT_EQ(at, row.found_at) << "row " << i << " chunk " << chunk;
      }
      EXPECT_EQ(Position(file), row.start) << "row " << i << " chunk " << chunk;
    }
  }
}

TEST_F(FileReadersTest, FindInFileOnAClosedFileFails) {
  platform::File closed;
  uint64_t at = 0;
  EXPECT_NE(MakeParser()->FindInFile(closed, "x", 1, at), 0u);
  EXPECT_NE(MakeParser()->FindInFile(closed, "x", 1, at), 1u);
}

TEST_F(FileReadersTest, CopyFileRangeTable) {
  struct Row {
    std::string data;
    uint64_t start;
    uint64_t count;
    std::string copied;
  };
  std::string big(10000, 'q');
  big[9999] = 'z';
  const Row rows[] = {
      {"0123456789", 0, 10, "0123456789"},
      {"0123456789", 3, 4, "3456"},
      {"0123456789", 8, 100, "89"},  // more than there is: what there is
      {"0123456789", 0, 0, ""},
      {"0123456789", 10, 5, ""},
      {big, 0, 10000, big},
      {big, 1, 9999, big.substr(1)},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    for (uint32_t chunk : {7u, 3584u}) {
      platform::File source = InputFile(rows[i].data);
      platform::File target = InputFile("prefix:", "target.bin");
      ASSERT_EQ(target.Seek(0, platform::SeekOrigin::End), platform::kOk);
      ASSERT_EQ(source.Seek(static_cast<int64_t>(rows[i].start), platform::SeekOrigin::Begin),
                platform::kOk);
      EXPECT_EQ(MakeParser(chunk)->CopyFileRange(source, target, rows[i].count), 0u) << "row " << i;
      target.Close();
      EXPECT_PRED_FORMAT2(BytesEqual, ReadFileBytes(dir_.Join("target.bin")), "prefix:" + rows[i].copied) << "row " << i;
    }
  }
}

TEST_F(FileReadersTest, CopyFileRangeReportsAFailedWrite) {
  platform::File source = InputFile("data");
  platform::File read_only;
  WriteFileBytes(dir_.Join("ro.bin"), "");
  OwnFile("ro.bin");
  ASSERT_EQ(platform::File::Open(dir_.Join("ro.bin").c_str(), platform::FileAccess::Read,
                                 platform::FileDisposition::OpenExisting, platform::FileShare::All,
                                 platform::FileAttribute::Normal, read_only),
            platform::kOk);
  EXPECT_EQ(MakeParser()->CopyFileRange(source, read_only, 4), platform::kErrorAccessDenied);
}

TEST_F(FileReadersTest, ReadFileTextTable) {
  struct Row {
    uint64_t offset;
    uint32_t length;
    uint32_t result;
    std::string text;
  };
  const Row rows[] = {
      {0, 10, 0, "0123456789"},
      {2, 3, 0, "234"},
      {0, 0, 1, ""},   // nothing to read: 1, nothing allocated
      {5, 0, 1, ""},
      {8, 10, 0, "89"},  // the file ends first: the text ends with it
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    platform::File file = InputFile("0123456789");
    wfbase::ByteText text;
    EXPECT_EQ(wfmime::ReadFileText(text, file, rows[i].offset, rows[i].length), rows[i].result)
        << "row " << i;
    if (rows[i].result == 0) {
      ASSERT_TRUE(text) << "row " << i;
      EXPECT_EQ(std::string(text.get()), rows[i].text) << "row " << i;
    } else {
      EXPECT_FALSE(text) << "row " << i;
    }
  }
  platform::File closed;
  wfbase::ByteText text;
  EXPECT_EQ(wfmime::ReadFileText(text, closed, 0, 4), 1u) << "a seek that fails";
}

// The text is read as a C text: its length ends where the file does, or
// at its first NUL.
TEST_F(FileReadersTest, ReadFileTextLengthIsTheCText) {
  platform::File file = InputFile(std::string("0123\0" "56789", 10));
  wfbase::ByteText text;
  ASSERT_EQ(wfmime::ReadFileText(text, file, 0, 10), 0u);
  EXPECT_EQ(text.length(), 4u);
  ASSERT_EQ(wfmime::ReadFileText(text, file, 7, 10), 0u);
  EXPECT_EQ(std::string(text.get()), "789");
  EXPECT_EQ(text.length(), 3u);
}

TEST_F(FileReadersTest, ReadPartContent) {
  std::unique_ptr<MimeParser> parser = MakeParser();
  wfmime::ExtractedPart part;
  part.content = std::make_unique<wfmime::TempFile>();
  part.content->handle() = parser->CreateScratchFile(part.content->path_buffer());
  ASSERT_EQ(part.content->handle().Write("content!", 8), platform::kOk);
  part.content->Close();

  std::string buffer(32, '#');
  part.size = 8;
  EXPECT_EQ(wfmime::ReadPartContent(&part, &buffer[0]), 0u);
  EXPECT_EQ(buffer.substr(0, 9), std::string("content!\0", 9));

  // A recorded size beyond the file: the text ends where the file does,
  // never with the buffer's old bytes.
  buffer.assign(32, '#');
  part.size = 20;
  EXPECT_EQ(wfmime::ReadPartContent(&part, &buffer[0]), 0u);
  EXPECT_EQ(std::string(buffer.c_str()), "content!");

  buffer.assign(32, '#');
  part.size = 3;
  EXPECT_EQ(wfmime::ReadPartContent(&part, &buffer[0]), 0u);
  EXPECT_EQ(std::string(buffer.c_str()), "con");

  EXPECT_EQ(wfmime::ReadPartContent(nullptr, &buffer[0]), 6u);
  wfmime::ExtractedPart empty;
  EXPECT_EQ(wfmime::ReadPartContent(&empty, &buffer[0]), 6u);

  // A content file that is gone: the platform's error of the open.
  const std::string path = part.content->path();
  platform::FileDelete(path.c_str());
  EXPECT_EQ(wfmime::ReadPartContent(&part, &buffer[0]), platform::kErrorFileNotFound);
}

}  // namespace
}  // namespace wfmime_test
