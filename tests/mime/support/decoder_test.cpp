/*
 * Runs one file-to-file decoder on scratch files and compares what it writes with the expected
 * bytes. For each row the driver goes through the in-memory ways first, then calls DecodeFile once
 * per chunk size; each decoder call gets a new parser.
 */
#include "support/decoder_test.h"

#include "decoder_rows.h"

namespace wfmime_test {

std::string DecoderTest::DecodeFile(const std::string& in, uint32_t chunk, uint32_t* result) {
  platform::File input = InputFile(in);
  platform::File output = InputFile("", "output.bin");
  const uint32_t r = decode_file_(*MakeParser(chunk), input, output);
  if (result != nullptr) *result = r;
  // Closed first because the result is read back by path, not through this handle.
  output.Close();
  return ReadFileBytes(dir_.Join("output.bin"));
}

void DecoderTest::ExpectClosedFilesGiveOne(const std::string& bytes) {
  platform::File closed;
  platform::File open = InputFile(bytes);
  // The same open file is the output here and the input below, so only one side is closed at a
  // time.
  EXPECT_EQ(decode_file_(*MakeParser(), closed, open), 1u);
  EXPECT_EQ(decode_file_(*MakeParser(), open, closed), 1u);
}

void DecoderTest::ExpectRowsEveryWay(const DecoderRow* rows, size_t count,
                                     const InMemoryDecodings& in_memory) {
  for (size_t i = 0; i < count; ++i) {
    const DecoderRow& row = rows[i];
    EXPECT_PRED_FORMAT2(BytesEqual, in_memory.whole(row.encoded), row.decoded) << "row " << i << " whole";
    EXPECT_PRED_FORMAT2(BytesEqual, in_memory.byte_by_byte(row.encoded), row.decoded)
        << "row " << i << " byte by byte";
    EXPECT_PRED_FORMAT2(BytesEqual, in_memory.guarded(row.encoded), row.decoded) << "row " << i << " guarded";
    for (uint32_t chunk : DecoderChunkSizes()) {
      uint32_t result = 99;
      // The decode runs inside this check and fills result, so result is tested after it.
      EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(row.encoded, chunk, &result), row.decoded)
          << "row " << i << " file, chunk " << chunk;
      EXPECT_EQ(result, 0u) << "row " << i << " chunk " << chunk;
    }
  }
}

}  // namespace wfmime_test
