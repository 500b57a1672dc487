// The base of the transfer-decoder tests (one fixture per decoder): the
// decoder's file function run on files of the scratch directory, and the
// table driver that runs each row whole, one byte at a time through the
// step function, against a guard page, and file to file at every chunk
// size of DecoderChunkSizes().
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "mime/mime_parser.h"
#include "mime/transfer_decoders.h"
#include "platform/file.h"
#include "support/mime_test.h"

namespace wfmime_test {

struct DecoderRow {
  std::string encoded;
  std::string decoded;
};

// Decodes a whole text in memory.
using TextDecoding = std::string (*)(const std::string& encoded);

// The in-memory ways the table runs a row besides the file decoder; the
// guard page is placed differently for each decoder, so each test brings
// its own.
struct InMemoryDecodings {
  TextDecoding whole;
  TextDecoding byte_by_byte;
  TextDecoding guarded;
};

// The step function fed one byte a call, then finished.
template <typename State>
std::string DecodeOneByteAtATime(const std::string& encoded,
                                 size_t (*step)(State&, const uint8_t*, size_t, uint8_t*),
                                 size_t (*finish)(State&, uint8_t*)) {
  State state;
  std::string out;
  uint8_t buffer[8];
  for (char c : encoded) {
    const uint8_t byte = static_cast<uint8_t>(c);
    const size_t n = step(state, &byte, 1, buffer);
    out.append(reinterpret_cast<char*>(buffer), n);
  }
  const size_t n = finish(state, buffer);
  out.append(reinterpret_cast<char*>(buffer), n);
  return out;
}

using wfmime::FileDecoder;

class DecoderTest : public MimeFileTest {
 protected:
  explicit DecoderTest(FileDecoder decode_file) : decode_file_(decode_file) {}

  // in decoded from a file into another with the given chunk size; the
  // decoder's result goes to *result.
  std::string DecodeFile(const std::string& in, uint32_t chunk, uint32_t* result = nullptr);

  // The file decoder gives 1 when the input or the output is not open
  // (the open one holding bytes).
  void ExpectClosedFilesGiveOne(const std::string& bytes);

  // Every row every way; the file decoder must also give 0 at every chunk
  // size.
  template <size_t N>
  void ExpectEveryWay(const DecoderRow (&rows)[N], const InMemoryDecodings& in_memory) {
    ExpectRowsEveryWay(rows, N, in_memory);
  }

 private:
  void ExpectRowsEveryWay(const DecoderRow* rows, size_t count, const InMemoryDecodings& in_memory);

  FileDecoder decode_file_;
};

// One decoder's fixture: using Base64Test = DecoderTestFor<wfmime::DecodeBase64File>;
template <FileDecoder kDecodeFile>
class DecoderTestFor : public DecoderTest {
 protected:
  DecoderTestFor() : DecoderTest(kDecodeFile) {}
};

}  // namespace wfmime_test
