// DecodeHeaderValue in both modes with RFC 2047 words, UnfoldValue and
// DecodeHeaderString, each row in place on a heap copy and on a copy whose
// terminator is the last readable byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mime/header_value.h"
#include "support/guard_page.h"
#include "support/mime_test.h"
#include "support/test_files.h"

namespace wfmime_test {
using wftest::GuardedText;
namespace {

using wfmime::DecodeHeaderValue;
using wfmime::HeaderDecodeMode;

constexpr HeaderDecodeMode kTrim = wfmime::kHeaderTrim;
constexpr HeaderDecodeMode kLines = wfmime::kHeaderStripLineBreaks;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct ValueRow {
  std::string input;
  HeaderDecodeMode mode;
  std::string output;
  int result = 1;
};

const ValueRow kValueRows[] = {
    // Trimming: the trim set at both ends.
    {"\"a\"", kTrim, "a"},                       // one quoted letter: the letter
    {",", kTrim, "", 1},                         // a lone comma: empty
    {"a", kTrim, "a"},                           // one character
    {"ab", kTrim, "ab"},
    {"a,", kTrim, "a"},
    {"  <john@example.com>  ", kTrim, "john@example.com"},
    {"\t\r\n\"name\";,", kTrim, "name"},
    {"'single'", kTrim, "single"},
    {"a \"b\" c", kTrim, "a \"b\" c"},           // inner characters stay
    {"\"\"", kTrim, ""},
    {"", kTrim, "", 0},
    // Line breaks at both ends.
    {"\r\n  text\r\n", kLines, "text"},
    {"\r\n\r\n\tx y", kLines, "x y"},
    {"a\r\nb", kLines, "a\r\nb"},                 // inner line breaks stay
    {"x\r\n", kLines, "x"},
    {"\r\n", kLines, ""},
    {"\r\nx", kLines, "x"},
    {"  lead", kLines, "  lead"},                 // spaces lead only after a break
    {"\"q\"", kLines, "\"q\""},                   // no trimming of quotes
    {"", kLines, "", 0},
    // RFC 2047, Q.
    {"=?iso-8859-1?Q?Caf=E9_au_lait?=", kLines, "Caf\xE9 au lait"},
    {"=?us?Q?a=5Fb?=", kLines, "a_b"},             // an encoded '_' stays one
    {"=?us?q?a_b?=", kLines, "a b"},
    {"Re: =?utf-8?Q?x?= tail", kLines, "Re: x tail"},
    {"=?us?Q?a?==?us?Q?b?=", kLines, "ab"},         // adjacent words
    {"=?utf-8?Q?" "?=", kLines, ""},
    {"a=?us?Q?b=00c?=d", kLines, "ab"},            // an escaped NUL ends the value
    {"\"=?iso-8859-1?Q?Caf=E9?=\"", kTrim, "Caf\xE9"},
    // RFC 2047, B.
    {"=?utf-8?B?SGVsbG8=?= =?utf-8?B?V29ybGQ=?=", kLines, "Hello World"},  // the space between stays
    {"=?utf-8?b?SGk=?=", kLines, "Hi"},
    {"a=?utf-8?B?" "?=b", kLines, "ab"},             // an empty text: the word goes
    {"=?us?B?QQBC?=z", kLines, "Az"},              // decoded bytes up to their first NUL
    {"=?us?B?Q?=", kLines, "@"},                   // a one-character text: no overrun
    {"=?us?B?QQ?=", kLines, "A"},
    {"=?us?B?PT94P1E/eT89?=!", kLines, "=?x?Q?y?=!"},  // decoded text is not decoded again
    {"=?us?B?" + Repeat("QUFB", 1000) + "?=", kLines, std::string(3000, 'A')},
    // Words that are not decoded.
    {"=?utf-8?X?abc?= =?utf-8?Q?y?=", kLines, "=?utf-8?X?abc?= y"},  // another letter: kept
    {"=?utf-8?Q?abc", kLines, "=?utf-8?Q?abc"},   // no "?=": decoding stops
    {"x =?u?Q?a?= =?utf-8?Q?b", kLines, "x =?u?Q?a?= =?utf-8?Q?b"},  // a one-letter charset is not one
    {"x =?us?Q?a?= =?utf-8?Q?b", kLines, "x a =?utf-8?Q?b"},
    {"abc=?", kLines, "abc=?"},
    {"=?ab", kLines, "=?ab"},
    {"=?abc?", kLines, "=?abc?"},
    {"=?abc?B", kLines, "=?abc?B"},
    {"=?abc?B?", kLines, "=?abc?B?"},
    {"=?abc?B?=", kLines, "=?abc?B?="},
    {"=?", kLines, "=?"},
    {"=", kLines, "="},
    {"==?us?Q?y?=", kLines, "=y"},
};

std::string DecodeCopy(const std::string& input, HeaderDecodeMode mode, int* result) {
  std::string buffer = input + '\0';
  *result = DecodeHeaderValue(&buffer[0], mode);
  return std::string(buffer.c_str());
}

std::string RunGuarded(const std::string& input, HeaderDecodeMode mode, int* result) {
  GuardedText text(input);
  *result = DecodeHeaderValue(text.c_str(), mode);
  return std::string(text.c_str());
}

class HeaderValueTest : public MimeFileTest {};

TEST_F(HeaderValueTest, Table) {
  for (size_t i = 0; i < sizeof kValueRows / sizeof kValueRows[0]; ++i) {
    const ValueRow& row = kValueRows[i];
    int result = -1;
    EXPECT_PRED_FORMAT2(BytesEqual, DecodeCopy(row.input, row.mode, &result), row.output) << "row " << i;
    EXPECT_EQ(result, row.result) << "row " << i;
    EXPECT_PRED_FORMAT2(BytesEqual, RunGuarded(row.input, row.mode, &result), row.output)
        << "row " << i << " guarded";
  }
}

TEST_F(HeaderValueTest, NullValue) {
  EXPECT_EQ(DecodeHeaderValue(nullptr, kTrim), 0);
  EXPECT_EQ(DecodeHeaderValue(nullptr, kLines), 0);
}

TEST_F(HeaderValueTest, DecodeHeaderStringChangesTheStringInPlace) {
  std::string buffer = "\r\n=?iso-8859-1?Q?Caf=E9?=\r\n";
  char* value = &buffer[0];
  char* const before = value;
  EXPECT_EQ(wfmime::DecodeHeaderString(&value, kLines), 1);
  EXPECT_EQ(value, before);
  EXPECT_STREQ(value, "Caf\xE9");
  char* null_value = nullptr;
  EXPECT_EQ(wfmime::DecodeHeaderString(&null_value, kLines), 0);
  EXPECT_EQ(wfmime::DecodeHeaderString(nullptr, kLines), 0);
  std::string empty;
  char* empty_value = &empty[0];
  EXPECT_EQ(wfmime::DecodeHeaderString(&empty_value, kLines), 0);
}

TEST_F(HeaderValueTest, Base64WordsLeaveNoScratchFile) {
  // The TearDown check counts files in the system temporary directory,
  // where the mapped scratch files of B words are made.
  std::string buffer = "=?utf-8?B?SGVsbG8=?= and =?utf-8?B?V29ybGQ=?=";
  DecodeHeaderValue(&buffer[0], kLines);
  EXPECT_STREQ(buffer.c_str(), "Hello and World");
}

TEST(UnfoldValue, Table) {
  struct Row {
    std::string input;
    std::string output;
  };
  const Row rows[] = {
      {"Hello\r\n World", "HelloWorld"},
      {"a\r\n\t\tb", "ab"},
      {"a \r\n b", "a b"},
      {"\r\n", ""},
      {"x", "x"},
      {"a\rb\nc", "abc"},
      {"a\r\n\r\n  b", "ab"},
      {"", ""},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    GuardedText text(rows[i].input);
    wfmime::UnfoldValue(text.c_str());
    EXPECT_EQ(std::string(text.c_str()), rows[i].output) << "row " << i;
  }
  wfmime::UnfoldValue(nullptr);
}

}  // namespace
}  // namespace wfmime_test
