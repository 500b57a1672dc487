// Base64: the quantum, the text decoder, the step function and the file
// decoder, all on one table.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mime/base64.h"
#include "mime/transfer_decoders.h"
#include "support/decoder_test.h"
#include "support/encoders.h"
#include "support/guard_page.h"

namespace wfmime_test {
using wftest::GuardedBytes;
namespace {

const DecoderRow kRows[] = {
    {"SGVsbG8=", "Hello"},
    {"SGVs\r\nbG8=\r\n", "Hello"},
    {"SG\r\nVs\r\nbG\r\n8=\r\n", "Hello"},
    {"QQ==QQ==", "AA"},                     // pads inside the text
    {"QUJD", "ABC"},
    {"QUI=", "AB"},
    {"QQ==", "A"},
    {"", ""},
    {"\r\n\r\n", ""},                       // nothing in the alphabet
    {"!!SGVs  bG8=**", "Hello"},            // bytes outside the alphabet are skipped
    {"SGVsbG8", "Hello"},                   // a short last group without pads
    {"SGk", "Hi"},
    {"S", std::string(1, '\x48')},          // a lone character: its six bits
    {"\xC3\xA9QUJD\xFF", "ABC"},            // high bytes are outside the alphabet
    {"////", "\xFF\xFF\xFF"},
    {"++++", "\xFB\xEF\xBE"},
    {"AAAA", std::string(3, '\0')},
    {"=QUJD", "\x01\x05\x09\x0C"},         // a leading pad takes a place
    {"Q===", "@"},                          // a pad in the second place counts 0
};

std::string DecodeWhole(const std::string& in) {
  std::string out(wfmime::Base64StepOutLen(in.size()) + 3, '\0');
  size_t n = wfmime::DecodeBase64Text(in.data(), in.size(), reinterpret_cast<uint8_t*>(&out[0]));
  out.resize(n);
  return out;
}

std::string DecodeByteByByte(const std::string& in) {
  return DecodeOneByteAtATime(in, wfmime::Base64DecodeStep, wfmime::Base64DecodeFinish);
}

// Input and output both end at a guard page: the decoder may neither read
// past the text nor write past its documented output size.
std::string DecodeGuarded(const std::string& in) {
  GuardedBytes input(in);
  GuardedBytes output(std::string((in.size() / 4 + 1) * 3, '\0'));
  size_t n = wfmime::DecodeBase64Text(input.data(), input.size(),
                                      reinterpret_cast<uint8_t*>(output.data()));
  return std::string(output.data(), n);
}

using Base64Test = DecoderTestFor<wfmime::DecodeBase64File>;

TEST_F(Base64Test, TableEveryWay) { ExpectEveryWay(kRows, {DecodeWhole, DecodeByteByByte, DecodeGuarded}); }

TEST(Base64, QuantumTable) {
  struct Row {
    const char* group;
    int count;
    const char* bytes;
  };
  const Row rows[] = {
      {"SGVs", 3, "Hel"}, {"bG8=", 2, "lo"}, {"QQ==", 1, "A"}, {"Q===", 1, "@"},
      {"////", 3, "\xFF\xFF\xFF"}, {"QUI=", 2, "AB"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    uint8_t out[3] = {0, 0, 0};
    EXPECT_EQ(wfmime::DecodeBase64Quantum(rows[i].group, out), rows[i].count) << "row " << i;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), rows[i].count), rows[i].bytes) << "row " << i;
  }
}

TEST(Base64, TextStopsAtNulAndAtTheLength) {
  const char text[] = "QUJD\0QUJD";
  uint8_t out[16];
  EXPECT_EQ(wfmime::DecodeBase64Text(text, sizeof text - 1, out), 3u);
  EXPECT_EQ(wfmime::DecodeBase64Text("QUJDQUJD", 4, out), 3u);
  EXPECT_EQ(wfmime::DecodeBase64Text("QUJD", 4, nullptr), 0u);
}

TEST(Base64, TableHasAnEntryForEveryByte) {
  int alphabet = 0, pads = 0;
  for (int c = 0; c < 256; ++c) {
    const uint8_t v = wfmime::kBase64Values[c];
    if (v < 64) ++alphabet;
    if (v == wfmime::kBase64Pad) ++pads;
    if (v >= 64) {
      EXPECT_TRUE(v == wfmime::kBase64Pad || v == wfmime::kBase64Invalid) << c;
    }
  }
  EXPECT_EQ(alphabet, 64);
  EXPECT_EQ(pads, 1);
}

// Random contents through the reference encoder, with line breaks, of sizes
// around the chunk sizes so that groups split across chunks everywhere.
TEST_F(Base64Test, RoundTripsRandomContent) {
  std::mt19937 random(20240611);
  const size_t sizes[] = {0, 1, 2, 3, 4, 5, 44, 45, 46, 57, 100, 2687, 2688, 2689, 5000, 12001};
  for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    std::string bytes(sizes[i], '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const std::string encoded = Base64Encode(bytes);
    EXPECT_PRED_FORMAT2(BytesEqual, DecodeWhole(encoded), bytes) << "row " << i;
    EXPECT_PRED_FORMAT2(BytesEqual, DecodeByteByByte(encoded), bytes) << "row " << i;
    for (uint32_t chunk : {7u, 13u, 76u, 78u, 3584u}) {
      EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(encoded, chunk), bytes) << "row " << i << " chunk " << chunk;
    }
  }
}

// Long texts of every line shape the wide path must handle or hand back:
// CR LF and LF lines of widths that do and do not keep groups whole, pads
// and foreign bytes scattered through them. The whole-text decoder (which
// takes the wide path) must agree with the byte-by-byte one (which cannot).
TEST(Base64, LongNoisyTextsDecodeAsByteByByte) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(20270104);
  const char* const breaks[] = {"\r\n", "\n", "\r", " ", "\r\n\r\n"};
  const size_t widths[] = {76, 64, 16, 4, 75, 77, 18, 1000};
  for (size_t b = 0; b < sizeof breaks / sizeof breaks[0]; ++b) {
    for (size_t w = 0; w < sizeof widths / sizeof widths[0]; ++w) {
      for (int noise = 0; noise < 3; ++noise) {
        std::string text;
        while (text.size() < 3000) {
          for (size_t i = 0; i < widths[w]; ++i) {
            const uint32_t r = random();
            if (noise > 0 && r % 97 == 0) {
              text += noise == 1 ? '=' : static_cast<char>(0x80 | (r >> 8 & 0x7F));
            } else {
              text += kAlphabet[r >> 8 & 63];
            }
          }
          text += breaks[b];
        }
        for (size_t cut : {text.size(), text.size() - 1, text.size() - 23, text.size() - 25}) {
          const std::string in = text.substr(0, cut);
          EXPECT_PRED_FORMAT2(BytesEqual, DecodeWhole(in), DecodeByteByByte(in))
              << "break " << b << " width " << widths[w] << " noise " << noise << " cut " << cut;
          EXPECT_PRED_FORMAT2(BytesEqual, DecodeGuarded(in), DecodeByteByByte(in))
              << "break " << b << " width " << widths[w] << " noise " << noise << " cut " << cut;
        }
      }
    }
  }
}

// Inputs of exactly one, two and three ChunkSize bytes: the last read
// fills the buffer and the read after it returns nothing.
TEST_F(Base64Test, InputOfExactChunkMultiplesLosesNothing) {
  for (uint32_t chunk : {8u, 12u, 3584u}) {
    for (uint32_t chunks = 1; chunks <= 3; ++chunks) {
      // Without line breaks every chunk is whole groups; with "Q" at the
      // end the last group is short and still decoded.
      std::string encoded = Base64Encode(std::string(chunk * chunks / 4 * 3, 'z'), 0);
      ASSERT_EQ(encoded.size(), chunk * chunks);
      EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(encoded, chunk), std::string(chunk * chunks / 4 * 3, 'z'))
          << chunk << " x " << chunks;
      std::string odd = encoded.substr(0, encoded.size() - 1) + "Q";
      EXPECT_EQ(DecodeFile(odd, chunk).size(), chunk * chunks / 4 * 3) << chunk << " x " << chunks;
    }
  }
}

// A chunk holding nothing but line breaks decodes to nothing; the
// decoding must go on with the next chunk.
TEST_F(Base64Test, AChunkWithoutAlphabetDoesNotEndTheDecoding) {
  std::string encoded = "QUJD" + std::string(100, '\n') + "REVG";
  for (uint32_t chunk : {7u, 16u, 50u}) EXPECT_EQ(DecodeFile(encoded, chunk), "ABCDEF") << chunk;
}

TEST_F(Base64Test, ClosedFilesGiveOne) { ExpectClosedFilesGiveOne("QUJD"); }

TEST_F(Base64Test, AFailedWriteIsReported) {
  platform::File input = InputFile("QUJD");
  WriteFileBytes(dir_.Join("ro.bin"), "");
  OwnFile("ro.bin");
  platform::File read_only;
  ASSERT_EQ(platform::File::Open(dir_.Join("ro.bin").c_str(), platform::FileAccess::Read,
                                 platform::FileDisposition::OpenExisting, platform::FileShare::All,
                                 platform::FileAttribute::Normal, read_only),
            platform::kOk);
  EXPECT_EQ(wfmime::DecodeBase64File(*MakeParser(), input, read_only), platform::kErrorAccessDenied);
}

}  // namespace
}  // namespace wfmime_test
