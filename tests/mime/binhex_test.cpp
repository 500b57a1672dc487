// BinHex 4.0: the CRC, the run-length stage, the header, both forks and
// what a damaged file gives.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "mime/binhex.h"
#include "mime/extracted_message.h"
#include "mime/mime_entity.h"
#include "support/encoders.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::ExtractedPart;
using wfmime::kMimeBinHexCrcMismatch;

TEST(BinHexCrc, MatchesTheBitwiseDefinition) {
  // CRC-16/XMODEM of "123456789" is 0x31C3; BinHex's shifted-in form
  // finished with two zero bytes is the same number.
  EXPECT_EQ(BinHexCrcBitwise("123456789"), 0x31C3);
  // The fixed seed keeps a failing size repeatable. Size 0 checks that the two closing zero bytes
  // alone agree with the bitwise form.
  std::mt19937 random(3);
  for (size_t size : {0u, 1u, 2u, 17u, 300u}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    uint16_t crc = 0;
    for (char c : bytes) crc = wfmime::BinHexCrcUpdate(crc, static_cast<uint8_t>(c));
    crc = wfmime::BinHexCrcUpdate(wfmime::BinHexCrcUpdate(crc, 0), 0);
    EXPECT_EQ(crc, BinHexCrcBitwise(bytes)) << size;
  }
}

// Decode builds a fresh part for each call and reports what it holds afterwards. Tests that must
// compare the part's path or kind with the state before a failure call MakePart and
// DecodeBinHexPart themselves.
class BinHexTest : public MimeFileTest {
 protected:
  // Decodes text as a part; the part's content afterwards.
  uint32_t Decode(const std::string& text, std::string* content = nullptr,
                  uint32_t* size = nullptr, uint32_t* kind = nullptr, uint32_t chunk = 0) {
    std::unique_ptr<ExtractedPart> part = MakePart(text);
    uint32_t result = wfmime::DecodeBinHexPart(part.get(), *MakeParser(chunk));
    // The part is destroyed on return, so its file and fields are copied out here. The path is
    // asked for only after the decoding, so that the read follows the file the part holds by then.
    if (content != nullptr) *content = ReadFileBytes(part->content_path());
    if (size != nullptr) *size = part->size;
    if (kind != nullptr) *kind = part->kind;
    return result;
  }
};

TEST_F(BinHexTest, ForksTable) {
  struct Row {
    std::string name;
    std::string data;
    std::string resource;
    std::string content;  // what the part holds afterwards
  };
  // Holds every byte value once. Doubled in the "bin" row, it puts 0x90 among ordinary data, where
  // it would be taken for a repeat mark if it were not escaped.
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  // The 300 zeros of "runs" exceed the 255 that one count byte can hold, so a single count cannot
  // cover them. The 0x90 bytes after "bbb" must come back as data.
  const Row rows[] = {
      {"one", "x", "", "x"},                              // a 1-byte data fork
      {std::string(63, 'N'), "data", "", "data"},         // a 63-character name
      {"r", "", "resource fork bytes", "resource fork bytes"},  // the resource fork when the data fork is empty
      {"both", "data fork", "resource fork", "data fork"},
      {"run", std::string(10, 'A'), "", std::string(10, 'A')},  // a run of ten
      {"runs", std::string(300, '\0') + std::string(3, 'b') + "\x90\x90\x90x", "", std::string(300, '\0') + "bbb\x90\x90\x90x"},
      {"bin", binary + binary, "", binary + binary},
      {"", "no name", "", "no name"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    BinHexFile file;
    file.name = rows[i].name;
    file.data_fork = rows[i].data;
    file.resource_fork = rows[i].resource;
    // Four characters carry three bytes, so reads of 7 characters split groups and also end inside
    // the header. What is left over from one read has to be carried into the next.
    for (uint32_t chunk : {7u, 64u, 3584u}) {
      std::string content;
      uint32_t size = 0, kind = 0;
      EXPECT_EQ(Decode(BinHexEncode(file), &content, &size, &kind, chunk), 0u) << "row " << i << " chunk " << chunk;
      EXPECT_PRED_FORMAT2(BytesEqual, content, rows[i].content) << "row " << i << " chunk " << chunk;
      EXPECT_EQ(size, rows[i].content.size()) << "row " << i;
      EXPECT_TRUE(kind & wfmime::kEntityDecoded) << "row " << i;
    }
  }
}

// Works one level below DecodeBinHexPart, calling ReadBinHex directly, because the header fields
// are not visible in the finished part.
TEST_F(BinHexTest, HeaderFieldsAreRead) {
  BinHexFile file;
  file.name = std::string(63, 'n');
  file.type = "APPL";
  file.creator = "CREA";
  file.flags = 0x1234;
  file.data_fork = "12345";
  file.resource_fork = "rsrc";
  std::unique_ptr<ExtractedPart> part = MakePart(BinHexEncode(file));
  // The part's own handle is opened here and then serves both the decoder and ReadBinHex. It is
  // closed at the end of the test, after both fork files have been read.
  wfmime::TempFile& holder = *part->content;
  ASSERT_EQ(platform::File::Open(holder.path(), platform::FileAccess::Read,
                                 platform::FileDisposition::OpenExisting, platform::FileShare::None,
                                 platform::FileAttribute::Normal, holder.handle()),
            platform::kOk);
  std::unique_ptr<wfmime::MimeParser> parser = MakeParser();
  wfmime::BinHexDecoder decoder(holder.handle(), parser->ChunkSize);
  wfmime::BinHexHeader header;
  ASSERT_EQ(wfmime::ReadBinHex(decoder, holder.handle(), header, *parser), 0u);
  EXPECT_EQ(header.name_length, 63);
  // The name is compared as a C string, so it needs a terminator after its 63 characters. Type and
  // creator are compared over exactly 4 bytes and need none.
  EXPECT_EQ(std::string(header.name), std::string(63, 'n'));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header.type), 4), "APPL");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header.creator), 4), "CREA");
  // The two bytes differ, so a swapped byte order would show as 0x3412.
  EXPECT_EQ(header.flags, 0x1234);
  EXPECT_EQ(header.data_length, 5u);
  EXPECT_EQ(header.resource_length, 4u);
  header.data_fork.Close();  // unshared while open
  header.resource_fork.Close();
  EXPECT_EQ(ReadFileBytes(header.data_fork.path()), "12345");
  EXPECT_EQ(ReadFileBytes(header.resource_fork.path()), "rsrc");
  holder.Close();
}

TEST_F(BinHexTest, NameLongerThan63IsReadThroughButNotStored) {
  BinHexFile file;
  // If reading stopped after 63 characters, the other 137 would be taken for the version, type and
  // following fields, and the fork would not be found.
  file.name = std::string(200, 'L');
  file.data_fork = "after the long name";
  std::string content;
  EXPECT_EQ(Decode(BinHexEncode(file), &content), 0u);
  EXPECT_EQ(content, "after the long name");
}

TEST_F(BinHexTest, WhiteSpaceInsideTheDataIsIgnored) {
  BinHexFile file;
  file.data_fork = "spaced out";
  std::string text = BinHexEncode(file);
  std::string spaced;
  // Index of the first character after the opening colon. Blanks go in only beyond it, which
  // leaves the header line and the data start intact.
  const size_t data = text.find("\r\n:") + 3;
  for (size_t i = 0; i < text.size(); ++i) {
    spaced += text[i];
    // Odd multiples of five get a blank and a tab, even ones a line break: 45 gives " \t", 50
    // gives "\r\n".
    if (i > data && i + 2 < text.size() && i % 5 == 0) spaced += (i % 2) ? " \t" : "\r\n";
  }
  std::string content;
  EXPECT_EQ(Decode(spaced, &content), 0u);
  EXPECT_EQ(content, "spaced out");
}

TEST_F(BinHexTest, RunLengthEscapes) {
  // Strings with a zero byte are built with an explicit length, or they would end at that byte.
  // The literal before "C" is split because \x01C would be read as one escape. In the third row
  // 0x90 0x00 gives one literal 0x90, which 0x90 0x03 then extends to three.
  struct Row {
    std::string stream_tail;  // run-length coded data fork bytes
    std::string data;
  };
  // 0x90 0x00 is a literal 0x90; a count of n repeats the previous byte to
  // n in all; a count of 1 adds nothing.
  const Row rows[] = {
      {std::string("A\x90\x0A", 3), std::string(10, 'A')},
      {std::string("\x90\x00", 2), "\x90"},
      {std::string("\x90\x00\x90\x03", 4), "\x90\x90\x90"},
      {std::string("B\x90\x01" "C", 4), "BC"},
      {std::string("B\x90\x02", 3), "BB"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    // The header and the CRCs coded plainly, the data fork as given.
    BinHexFile file;
    // BinHexStream gets the expanded data, so its CRC is that of the bytes the decoder must
    // produce and not of the coded ones.
    file.data_fork = rows[i].data;
    std::string stream = BinHexStream(file);
    // The 4 bytes are the two CRCs, since the resource fork is empty. For ten 'A's the header
    // therefore ends 14 bytes before the end of the stream.
    const size_t header_end = stream.size() - rows[i].data.size() - 4;
    std::string coded = BinHexRunLength(stream.substr(0, header_end)) + rows[i].stream_tail +
                        BinHexRunLength(stream.substr(header_end + rows[i].data.size()));
    std::string content;
    EXPECT_EQ(Decode(BinHexText(coded), &content), 0u) << "row " << i;
    EXPECT_PRED_FORMAT2(BytesEqual, content, rows[i].data) << "row " << i;
  }
}

TEST_F(BinHexTest, OneAlteredCharacterGivesACrcMismatchAndLeavesThePart) {
  BinHexFile file;
  file.data_fork = "The data fork of a small Macintosh file, long enough for several lines of text.";
  file.resource_fork = "and a resource fork";
  const std::string text = BinHexEncode(file);
  const size_t data = text.find("\r\n:") + 3;
  size_t checked = 0;
  for (size_t i = data; i + 1 < text.size(); ++i) {
    // Line breaks and the closing colon carry no data bits, so they are left out.
    if (text[i] == '\r' || text[i] == '\n' || text[i] == ':') continue;
    std::string altered = text;
    // The replacement always differs from the original and is itself in the BinHex alphabet. The
    // damage is therefore wrong bits, which only a CRC can reveal, and not a foreign character.
    altered[i] = altered[i] == 'A' ? 'B' : 'A';
    std::unique_ptr<ExtractedPart> part = MakePart(altered);
    const std::string path = part->content_path();
    EXPECT_EQ(wfmime::DecodeBinHexPart(part.get(), *MakeParser()), kMimeBinHexCrcMismatch) << "offset " << i;
    EXPECT_EQ(part->content_path(), path) << "offset " << i;
    EXPECT_PRED_FORMAT2(BytesEqual, ReadFileBytes(path), altered) << "offset " << i;
    EXPECT_EQ(part->kind, 0u) << "offset " << i;
    ++checked;
  }
  // Guards against a loop that passes because it altered next to nothing.
  EXPECT_GT(checked, 100u);
}

TEST_F(BinHexTest, EmptyDataForkCrcIsCheckedToo) {
  BinHexFile file;
  file.resource_fork = "resource";
  std::string stream = BinHexStream(file);
  // The data fork's CRC follows the header (22 bytes for a 4-byte name and
  // its CRC): spoil it.
  const size_t data_crc = 1 + file.name.size() + 1 + 4 + 4 + 2 + 4 + 4 + 2;
  // Flipping one bit changes the CRC whatever its value was. With an empty data fork the part
  // would take the resource fork, yet the bad CRC before it must still fail the whole decoding.
  stream[data_crc] = static_cast<char>(stream[data_crc] ^ 1);
  EXPECT_EQ(Decode(BinHexText(BinHexRunLength(stream))), kMimeBinHexCrcMismatch);
}

TEST_F(BinHexTest, BothForksEmptyGiveAnEmptyFile) {
  BinHexFile file;
  // The starting values differ from the expected ones, so the checks pass only if Decode has set
  // all three.
  std::string content = "x";
  uint32_t size = 99, kind = 0;
  EXPECT_EQ(Decode(BinHexEncode(file), &content, &size, &kind), 0u);
  EXPECT_EQ(content, "");
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(kind & wfmime::kEntityDecoded);
}

TEST_F(BinHexTest, MissingHeaderLineOrDataStartFails) {
  BinHexFile file;
  file.data_fork = "d";
  std::string text = BinHexEncode(file);
  // The second row puts "\r\n" in place of "\r\n:", so the line break stays and only the colon
  // goes. The last row is an empty file.
  const std::string rows[] = {
      text.substr(1),                                                // no "(This file"
      text.substr(0, text.find("\r\n:")) + "\r\n" + text.substr(text.find("\r\n:") + 3),  // no ':'
      "",
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    std::unique_ptr<ExtractedPart> part = MakePart(rows[i]);
    const std::string path = part->content_path();
    uint32_t result = wfmime::DecodeBinHexPart(part.get(), *MakeParser());
    EXPECT_NE(result, 0u) << "row " << i;
    EXPECT_EQ(part->content_path(), path) << "row " << i;
    EXPECT_EQ(part->kind, 0u) << "row " << i;
  }
}

// A file cut short whose header declares four gigabytes: the decoder stops
// at the data's end instead of expanding zeros.
TEST_F(BinHexTest, TruncatedDataWithHugeLengthsFailsAtOnce) {
  // The header is built by hand because its data length, 0xFFFFFFFF, must not match the bytes that
  // follow.
  std::string header;
  header += '\x01';
  header += 'n';
  header += '\0';                      // version
  header += "TEXTttxt";
  header += std::string(2, '\0');      // flags
  header += std::string(4, '\xFF');    // data fork: 4 GB
  header += std::string(4, '\0');      // no resource fork
  // The header gets a correct CRC, high byte first, so that it is accepted and the failure comes
  // from the fork.
  const uint16_t crc = BinHexCrcBitwise(header);
  std::string fixed = header;
  fixed += static_cast<char>(crc >> 8);
  fixed += static_cast<char>(crc & 0xFF);
  EXPECT_EQ(Decode(BinHexText(BinHexRunLength(fixed + "only a few bytes"))), kMimeBinHexCrcMismatch);
  // Zeros all the way would have a matching CRC of 0: the end still decides.
  EXPECT_EQ(Decode(BinHexText(BinHexRunLength(fixed))), kMimeBinHexCrcMismatch);
}

// A null part and a part without a content file give the same code. Where a file is named but
// cannot be opened, the error of the opening is returned.
TEST_F(BinHexTest, PartWithoutContentFile) {
  EXPECT_EQ(wfmime::DecodeBinHexPart(nullptr, *MakeParser()), 6u);
  ExtractedPart part;
  EXPECT_EQ(wfmime::DecodeBinHexPart(&part, *MakeParser()), 6u);
  std::unique_ptr<ExtractedPart> gone = MakePart("x");
  platform::FileDelete(gone->content_path());
  EXPECT_EQ(wfmime::DecodeBinHexPart(gone.get(), *MakeParser()), platform::kErrorFileNotFound);
}

}  // namespace
}  // namespace wfmime_test
