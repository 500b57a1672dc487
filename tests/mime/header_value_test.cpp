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
namespace {

using wfmime::DecodeHeaderValue;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct ValueRow {
  std::string input;
  int mode;
  std::string output;
  int result = 1;
};

const ValueRow kValueRows[] = {
    // Mode 0: the trim set at both ends.
    {"\"a\"", 0, "a"},                           // one quoted letter: the letter
    {",", 0, "", 1},                             // a lone comma: empty
    {"a", 0, "a"},                               // one character
    {"ab", 0, "ab"},
    {"a,", 0, "a"},
    {"  <john@example.com>  ", 0, "john@example.com"},
    {"\t\r\n\"name\";,", 0, "name"},
    {"'single'", 0, "single"},
    {"a \"b\" c", 0, "a \"b\" c"},               // inner characters stay
    {"\"\"", 0, ""},
    {"", 0, "", 0},
    // Mode 1: line breaks at both ends.
    {"\r\n  text\r\n", 1, "text"},
    {"\r\n\r\n\tx y", 1, "x y"},
    {"a\r\nb", 1, "a\r\nb"},                     // inner line breaks stay
    {"x\r\n", 1, "x"},
    {"\r\n", 1, ""},
    {"\r\nx", 1, "x"},
    {"  lead", 1, "  lead"},                     // spaces lead only after a break
    {"\"q\"", 1, "\"q\""},                       // no trimming of quotes
    {"", 1, "", 0},
    // RFC 2047, Q.
    {"=?iso-8859-1?Q?Caf=E9_au_lait?=", 1, "Caf\xE9 au lait"},
    {"=?us?Q?a=5Fb?=", 1, "a_b"},                 // an encoded '_' stays one
    {"=?us?q?a_b?=", 1, "a b"},
    {"Re: =?utf-8?Q?x?= tail", 1, "Re: x tail"},
    {"=?us?Q?a?==?us?Q?b?=", 1, "ab"},             // adjacent words
    {"=?utf-8?Q?" "?=", 1, ""},
    {"a=?us?Q?b=00c?=d", 1, "ab"},                // an escaped NUL ends the value
    {"\"=?iso-8859-1?Q?Caf=E9?=\"", 0, "Caf\xE9"},
    // RFC 2047, B.
    {"=?utf-8?B?SGVsbG8=?= =?utf-8?B?V29ybGQ=?=", 1, "Hello World"},  // the space between stays
    {"=?utf-8?b?SGk=?=", 1, "Hi"},
    {"a=?utf-8?B?" "?=b", 1, "ab"},                 // an empty text: the word goes
    {"=?us?B?QQBC?=z", 1, "Az"},                  // decoded bytes up to their first NUL
    {"=?us?B?Q?=", 1, "@"},                       // a one-character text: no overrun
    {"=?us?B?QQ?=", 1, "A"},
    {"=?us?B?PT94P1E/eT89?=!", 1, "=?x?Q?y?=!"},  // decoded text is not decoded again
    {"=?us?B?" + Repeat("QUFB", 1000) + "?=", 1, std::string(3000, 'A')},
    // Words that are not decoded.
    {"=?utf-8?X?abc?= =?utf-8?Q?y?=", 1, "=?utf-8?X?abc?= y"},  // another letter: kept
    {"=?utf-8?Q?abc", 1, "=?utf-8?Q?abc"},       // no "?=": decoding stops
    {"x =?u?Q?a?= =?utf-8?Q?b", 1, "x =?u?Q?a?= =?utf-8?Q?b"},  // a one-letter charset is not one
    {"x =?us?Q?a?= =?utf-8?Q?b", 1, "x a =?utf-8?Q?b"},
    {"abc=?", 1, "abc=?"},
    {"=?ab", 1, "=?ab"},
    {"=?abc?", 1, "=?abc?"},
    {"=?abc?B", 1, "=?abc?B"},
    {"=?abc?B?", 1, "=?abc?B?"},
    {"=?abc?B?=", 1, "=?abc?B?="},
    {"=?", 1, "=?"},
    {"=", 1, "="},
    {"==?us?Q?y?=", 1, "=y"},
};

std::string DecodeCopy(const std::string& input, int mode, int* result) {
  std::string buffer = input + '\0';
  *result = DecodeHeaderValue(&buffer[0], mode);
  return std::string(buffer.c_str());
}

std::string RunGuarded(const std::string& input, int mode, int* result) {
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
  EXPECT_EQ(DecodeHeaderValue(nullptr, 0), 0);
  EXPECT_EQ(DecodeHeaderValue(nullptr, 1), 0);
}

TEST_F(HeaderValueTest, DecodeHeaderStringChangesTheStringInPlace) {
  std::string buffer = "\r\n=?iso-8859-1?Q?Caf=E9?=\r\n";
  char* value = &buffer[0];
  char* const before = value;
  EXPECT_EQ(wfmime::DecodeHeaderString(&value, 1), 1);
  EXPECT_EQ(value, before);
  EXPECT_STREQ(value, "Caf\xE9");
  char* null_value = nullptr;
  EXPECT_EQ(wfmime::DecodeHeaderString(&null_value, 1), 0);
  EXPECT_EQ(wfmime::DecodeHeaderString(nullptr, 1), 0);
  std::string empty;
  char* empty_value = &empty[0];
  EXPECT_EQ(wfmime::DecodeHeaderString(&empty_value, 1), 0);
}

TEST_F(HeaderValueTest, Base64WordsLeaveNoScratchFile) {
  // The TearDown check counts files in the system temporary directory,
  // where the mapped scratch files of B words are made.
  std::string buffer = "=?utf-8?B?SGVsbG8=?= and =?utf-8?B?V29ybGQ=?=";
  DecodeHeaderValue(&buffer[0], 1);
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
