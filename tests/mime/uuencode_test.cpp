// Uudecoding: the step function and the file decoder with its cut to the
// declared length.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decoder_rows.h"
#include "mime/transfer_decoders.h"
#include "mime/uuencode.h"
#include "support/encoders.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

struct UuRow {
  std::string encoded;  // from the first length character on
  std::string decoded;
};

std::string Bytes(size_t n, char first = 'a') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

const UuRow kRows[] = {
    {"!80``\r\n`\r\n", "a"},                  // one byte: one line, four characters
    {UuencodeLines(Bytes(1)), Bytes(1)},
    {UuencodeLines(Bytes(2)), Bytes(2)},
    {UuencodeLines(Bytes(3)), Bytes(3)},
    {UuencodeLines(Bytes(45)), Bytes(45)},    // one full line
    {UuencodeLines(Bytes(46)), Bytes(46)},
    {UuencodeLines(Bytes(90)), Bytes(90)},
    {"#86)C\r\n`", "abc"},                    // the data cut at the end line, no last line break
    {"#86)C", "abc"},                         // no line break at all: the last group is still written
    {"", ""},
    {"`\r\n", ""},
    // A length character that declares more than its line holds: only what
    // the line holds comes out.
    {"M86)C\r\n`\r\n", "abc"},
    {"\xFF" "86)C\r\n", "abc"},
    // A line of two characters gives one byte, of three two.
    {"\"86)\r\n`\r\n", "ab"},
};

std::string DecodeByteByByte(const std::string& in) {
  wfmime::UudecodeState state;
  std::string out;
  uint8_t buffer[8];
  for (char c : in) {
    const uint8_t byte = static_cast<uint8_t>(c);
    size_t n = wfmime::UudecodeStep(state, &byte, 1, buffer);
    out.append(reinterpret_cast<char*>(buffer), n);
  }
  out.append(reinterpret_cast<char*>(buffer), wfmime::UudecodeFinish(state, buffer));
  const int64_t total = state.declared_total < 0 ? 0 : state.declared_total;
  if (out.size() > static_cast<uint64_t>(total)) out.resize(static_cast<size_t>(total));
  return out;
}

class UuencodeTest : public MimeFileTest {
 protected:
  std::string DecodeFile(const std::string& in, uint32_t chunk, uint32_t* result = nullptr) {
    platform::File input = InputFile(in);
    platform::File output = InputFile("", "output.bin");
    uint32_t r = wfmime::DecodeUuencodedFile(*MakeParser(chunk), input, output);
    if (result != nullptr) *result = r;
    output.Close();
    return ReadFileBytes(dir_.Join("output.bin"));
  }
};

TEST_F(UuencodeTest, TableEveryWay) {
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    const UuRow& row = kRows[i];
    EXPECT_PRED_FORMAT2(BytesEqual, DecodeByteByByte(row.encoded), row.decoded) << "row " << i;
    for (uint32_t chunk : DecoderChunkSizes()) {
      uint32_t result = 99;
      EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(row.encoded, chunk, &result), row.decoded)
          << "row " << i << " chunk " << chunk;
      EXPECT_EQ(result, 0u) << "row " << i;
    }
  }
}

TEST_F(UuencodeTest, RoundTripsRandomContent) {
  std::mt19937 random(45);
  for (size_t size : {4u, 44u, 135u, 1000u, 4000u}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    for (uint32_t chunk : {7u, 62u, 3584u}) {
      EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(UuencodeLines(bytes), chunk), bytes) << size << " chunk " << chunk;
    }
  }
}

TEST_F(UuencodeTest, OutputIsCutOnlyWhereItWasWritten) {
  // The decoder writes at the output's position and cuts relative to it.
  platform::File input = InputFile("!80``\r\n`\r\n");
  platform::File output = InputFile("head:", "output.bin");
  ASSERT_EQ(output.Seek(0, platform::SeekOrigin::End), platform::kOk);
  EXPECT_EQ(wfmime::DecodeUuencodedFile(*MakeParser(), input, output), 0u);
  output.Close();
  EXPECT_EQ(ReadFileBytes(dir_.Join("output.bin")), "head:a");
}

TEST_F(UuencodeTest, ClosedFilesGiveOne) {
  platform::File closed;
  platform::File open = InputFile("x");
  EXPECT_EQ(wfmime::DecodeUuencodedFile(*MakeParser(), closed, open), 1u);
  EXPECT_EQ(wfmime::DecodeUuencodedFile(*MakeParser(), open, closed), 1u);
}

}  // namespace
}  // namespace wfmime_test
