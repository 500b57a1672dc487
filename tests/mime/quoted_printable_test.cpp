// Quoted-printable: escapes, soft line breaks, escapes split between
// chunks, and the NUL rule, whole, byte by byte, guarded and from files.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decoder_rows.h"
#include "mime/quoted_printable.h"
#include "mime/transfer_decoders.h"
#include "support/decoder_test.h"
#include "support/encoders.h"
#include "support/guard_page.h"

namespace wfmime_test {
using wftest::GuardedText;
namespace {

const DecoderRow kRows[] = {
    {"a=3Db", "a=b"},
    {"a=3db", "a=b"},                      // lower-case digits
    {"ab=\r\ncd", "abcd"},                 // soft line break
    {"plain text line\r\n", "plain text line\r\n"},
    {"trailing  \r\nspace", "trailing  \r\nspace"},  // white space before a break stays
    {"Caf=E9", "Caf\xE9"},
    {"=41=42=43", "ABC"},
    {"", ""},
    {"=", "="},                            // an '=' at the very end
    {"x=", "x="},
    {"x=4", "x=4"},                        // an escape cut by the end
    {"x=\r", "x"},                         // a soft break cut by the end
    {"=\r\n", ""},
    {"=\r\n=\r\n=\r\nz", "z"},
    {"a=ZZb", "a=ZZb"},                    // not hexadecimal: the '=' stays
    {"a=4Zb", "a=4Zb"},
    {"a==41", "a=A"},
    {"=\rXy", "y"},                        // the byte after the CR goes, whatever it is
    {"\xE9\xFF=FF", "\xE9\xFF\xFF"},
    {"line\nbare lf", "line\nbare lf"},    // a line break without '=' is copied
    // Long enough for the eight-byte runs, with escapes on both sides.
    {"The quick brown fox jumps over=20the lazy dog=\r\n and then some more plain text=",
     "The quick brown fox jumps over the lazy dog and then some more plain text="},
    {"0123456789abcdef=3D0123456789abcdef", "0123456789abcdef=0123456789abcdef"},
};

// Rows with a NUL: the decoding ends there for good.
const DecoderRow kNulRows[] = {
    {std::string("ab\0cd", 5), "ab"},
    {std::string("ab=\0cd", 6), "ab="},
    {std::string("ab=\r\0cd", 7), "ab"},
    {std::string("=4\0", 3), "=4"},
    {std::string("\0", 1), ""},
    {std::string("abc=3D\0", 7), "abc="},
    {std::string("eight bytes then a NUL\0 and more", 32), "eight bytes then a NUL"},
};

std::string DecodeText(const std::string& in) {
  std::string buffer = in;
  size_t n = wfmime::DecodeQuotedPrintableText(&buffer[0]);
  EXPECT_EQ(buffer[n], '\0');
  return buffer.substr(0, n);
}

std::string DecodeByteByByte(const std::string& in) {
  return DecodeOneByteAtATime(in, wfmime::QuotedPrintableDecodeStep, wfmime::QuotedPrintableDecodeFinish);
}

std::string DecodeGuarded(const std::string& in) {
  GuardedText text(in);
  size_t n = wfmime::DecodeQuotedPrintableText(text.c_str());
  return std::string(text.c_str(), n);
}

using QuotedPrintableTest = DecoderTestFor<wfmime::DecodeQuotedPrintableFile>;

TEST_F(QuotedPrintableTest, TableEveryWay) { ExpectEveryWay(kRows, {DecodeText, DecodeByteByByte, DecodeGuarded}); }

TEST_F(QuotedPrintableTest, ANulEndsTheOutput) {
  for (size_t i = 0; i < sizeof kNulRows / sizeof kNulRows[0]; ++i) {
    const DecoderRow& row = kNulRows[i];
    EXPECT_PRED_FORMAT2(BytesEqual, DecodeByteByByte(row.encoded), row.decoded) << "row " << i;
    for (uint32_t chunk : DecoderChunkSizes()) {
      EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(row.encoded, chunk), row.decoded)
          << "row " << i << " chunk " << chunk;
    }
  }
}

// An escape placed at every offset around the chunk boundaries.
TEST_F(QuotedPrintableTest, EscapesSplitBetweenChunksAreCompleted) {
  for (uint32_t chunk : {7u, 8u, 16u}) {
    for (size_t offset = 0; offset < 3 * chunk; ++offset) {
      std::string encoded = std::string(offset, 'x') + "=3D=\r\n=41" + std::string(5, 'y');
      std::string expected = std::string(offset, 'x') + "=A" + std::string(5, 'y');
      EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(encoded, chunk), expected) << "chunk " << chunk << " offset " << offset;
    }
  }
}

TEST_F(QuotedPrintableTest, InputOfExactChunkMultiplesLosesNothing) {
  for (uint32_t chunk : {8u, 3584u}) {
    for (uint32_t chunks = 1; chunks <= 3; ++chunks) {
      std::string encoded(chunk * chunks - 3, 'q');
      encoded += "=41";
      EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(encoded, chunk), std::string(chunk * chunks - 3, 'q') + "A")
          << chunk << " x " << chunks;
      std::string ends_with_equals(chunk * chunks - 1, 'q');
      ends_with_equals += "=";
      EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(ends_with_equals, chunk), ends_with_equals) << chunk << " x " << chunks;
    }
  }
}

TEST_F(QuotedPrintableTest, RoundTripsRandomContent) {
  std::mt19937 random(7);
  for (size_t size : {0u, 1u, 2u, 75u, 76u, 77u, 1000u, 9000u}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      // Mostly text, with line breaks and 8-bit bytes, never NUL.
      unsigned v = random() % 100;
      c = v < 70 ? static_cast<char>('a' + v % 26) : v < 75 ? '=' : v < 80 ? ' ' : v < 85 ? '\r' : v < 90 ? '\n' : static_cast<char>(0x80 + v);
    }
    const std::string encoded = QuotedPrintableEncode(bytes);
    EXPECT_PRED_FORMAT2(BytesEqual, DecodeText(encoded), bytes) << size;
    for (uint32_t chunk : {7u, 11u, 3584u}) EXPECT_PRED_FORMAT2(BytesEqual, DecodeFile(encoded, chunk), bytes) << size << " chunk " << chunk;
  }
}

TEST(QuotedPrintable, ParseHexByte) {
  EXPECT_EQ(wfmime::ParseHexByte('3', 'D'), 0x3D);
  EXPECT_EQ(wfmime::ParseHexByte('3', 'd'), 0x3D);
  EXPECT_EQ(wfmime::ParseHexByte('f', 'F'), 0xFF);
  EXPECT_EQ(wfmime::ParseHexByte('0', '0'), 0x00);
  EXPECT_EQ(wfmime::ParseHexByte('A', '0'), 0xA0);
}

TEST_F(QuotedPrintableTest, ClosedFilesGiveOne) { ExpectClosedFilesGiveOne("x"); }

}  // namespace
}  // namespace wfmime_test
