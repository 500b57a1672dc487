// ReadToken, ReadWord, SkipChars: every row read in place, then again with
// its text against a guard page.
#include <gtest/gtest.h>

#include <string>

#include "support/guard_page.h"
#include "imap/tokenizer.h"

namespace {

using wfbase::ByteText;

// One call of ReadToken. A null token means that none was returned, which is not the same as "",
// the token of an empty string or list.
struct TokenRow {
  const char* input;
  const char* token;  // null: no token
  const char* rest;   // where the cursor stands afterwards
};

// The rest begins after the spaces that follow a token. Rows without a token come in two kinds:
// NIL is consumed, so "NIL rest" leaves "rest", while text that starts no token, such as "{12",
// leaves the cursor where it was.
const TokenRow kTokenRows[] = {
    {"\"quoted\" rest", "quoted", "rest"},
    {"   \"spaces first\"   x", "spaces first", "x"},
    // Quoted strings unescaped: \" is a quote, \\ a backslash.
    {"\"a \\\"quote\\\" inside\" y", "a \"quote\" inside", "y"},
    {"\"back\\\\slash\" z", "back\\slash", "z"},
    {"\"\\\\\" (\\HasNoChildren)", "\\", "(\\HasNoChildren)"},  // a quoted "\\" delimiter
    {"\"\\\\\\\"\" end", "\\\"", "end"},
    {"\"ends in \\\\\"x", "ends in \\", "x"},
    {"\"other \\x kept\" w", "other \\x kept", "w"},  // no escape: the backslash stays
    {"(\"a \\\"q\\\" b\" \"c\\\\\") n", "\"a \\\"q\\\" b\" \"c\\\\\"", "n"},  // a list's text as sent
    {"\"\" after", "", "after"},
    {"\"unterminated", "unterminated", ""},
    {"\"ends in a backslash\\", "ends in a backslash\\", ""},
    {"(\\Seen \\Flagged) next", "\\Seen \\Flagged", "next"},
    {"(a (b (c)) d)x", "a (b (c)) d", "x"},
    {"(\"a)\" (\"(\") b) end", "\"a)\" (\"(\") b", "end"},  // parentheses in strings do not count
    {"() e", "", "e"},
    {"(never closed", "never closed", ""},
    {"[HEADER.FIELDS (SUBJECT)] {5}", "HEADER.FIELDS (SUBJECT)", "{5}"},
    {"[a [b] c]]", "a [b] c", "]"},
    {"12345 rest", "12345", "rest"},
    {"4)", "4)", ""},  // a number runs to the next space
    {"0", "0", ""},
    {"NIL rest", nullptr, "rest"},
    {"nil", nullptr, ""},
    {"Ni", nullptr, ""},  // NIL cut short stops at the end
    {"{17}", "17", ""},   // a literal without a reader: its digits
    {"{12x}", nullptr, "{12x}"},
    {"{12", nullptr, "{12"},
    // A literal inside a list's text, in its wire form: its bytes.
    {"{3}\r\na\"\\ rest", "a\"\\", "rest"},
    {"{0}\r\n x", "", "x"},
    {"{9}\r\nshort", "9", "\r\nshort"},  // fewer bytes than announced: the digits
    {"(\"a\" {4}\r\n)(\") b) end", "\"a\" {4}\r\n)(\") b", "end"},  // parentheses in literals do not count
    {"atom rest", nullptr, "atom rest"},
    {")", nullptr, ")"},
    {"", nullptr, ""},
    {"   ", nullptr, "   "},
};

// The input is passed apart from the row so that the same expectations serve both the original
// text and a guarded copy; how tells the two runs apart in failure messages.
void CheckRow(const TokenRow& row, const char* input, size_t index, const char* how) {
  const char* cursor = input;
  ByteText token = wfimap::ReadToken(&cursor);
  if (row.token == nullptr) {
    EXPECT_FALSE(token) << how << " row " << index << ": " << row.input << " gave " << token.get();
  } else {
    ASSERT_TRUE(token) << how << " row " << index << ": " << row.input;
    EXPECT_STREQ(token.get(), row.token) << how << " row " << index;
    // The text comparison stops at the first zero byte, so the length is checked as well to catch
    // a token that counts too many bytes.
    EXPECT_EQ(token.length(), std::strlen(row.token)) << how << " row " << index;
  }
  ASSERT_NE(cursor, nullptr) << how << " row " << index;
  EXPECT_STREQ(cursor, row.rest) << how << " row " << index << ": " << row.input;
}

TEST(ReadToken, Table) {
  for (size_t i = 0; i < sizeof(kTokenRows) / sizeof(kTokenRows[0]); ++i) {
    CheckRow(kTokenRows[i], kTokenRows[i].input, i, "in place");
  }
}

// In ordinary memory a read past the end of the text can go unnoticed. Here it runs into the guard
// page and faults, which matters most for the unterminated rows.
TEST(ReadToken, TableAgainstAGuardPage) {
  for (size_t i = 0; i < sizeof(kTokenRows) / sizeof(kTokenRows[0]); ++i) {
    wftest::GuardedText text(kTokenRows[i].input);
    ASSERT_NE(text.c_str(), nullptr);
    CheckRow(kTokenRows[i], text.c_str(), i, "guarded");
  }
}

// The outermost pair counts as a level. With a bound of n the text has 2n + 1 characters, and the
// token drops only the outer pair, leaving 2n - 1.
TEST(ReadToken, NestingUpToTheBoundIsRead) {
  const std::string deep = std::string(wfimap::kMaxTokenDepth, '(') + "x" + std::string(wfimap::kMaxTokenDepth, ')');
  const char* cursor = deep.c_str();
  ByteText token = wfimap::ReadToken(&cursor);
  ASSERT_TRUE(token);
  EXPECT_EQ(token.length(), deep.size() - 2);
  EXPECT_STREQ(cursor, "");
}

// One level more gives no token and moves the cursor past " tail" to the end. A caller that goes
// on reading therefore finds nothing, instead of starting in the middle of the nested text.
TEST(ReadToken, NestingBeyondTheBoundIsRefusedAndEndsTheLine) {
  for (char open : {'(', '['}) {
    const char close = open == '(' ? ')' : ']';
    const std::string deeper = std::string(wfimap::kMaxTokenDepth + 1, open) + std::string(wfimap::kMaxTokenDepth + 1, close) + " tail";
    wftest::GuardedText text(deeper);
    const char* cursor = text.c_str();
    EXPECT_FALSE(wfimap::ReadToken(&cursor)) << open;
    EXPECT_STREQ(cursor, "") << open;
  }
  // A million opening parentheses cost one pass, no recursion.
  const std::string flood(1000000, '(');
  const char* cursor = flood.c_str();
  EXPECT_FALSE(wfimap::ReadToken(&cursor));
}

// Covers both a pointer to a null cursor and a null pointer in place of the cursor's address; the
// null cursor is left null.
TEST(ReadToken, ANullCursorReadsNothing) {
  const char* cursor = nullptr;
  EXPECT_FALSE(wfimap::ReadToken(&cursor));
  EXPECT_FALSE(wfimap::ReadToken(nullptr));
  EXPECT_FALSE(wfimap::ReadWord(&cursor));
  wfimap::SkipChars(&cursor, 3);
  EXPECT_EQ(cursor, nullptr);
}

struct WordRow {
  const char* input;
  const char* word;
  const char* rest;
};

// Leading spaces are skipped, but only one space after the word, so "two  spaces" leaves "
// spaces". Quotes mean nothing here and a quoted name is split. Text of spaces alone is used up,
// whereas ReadToken leaves it in place.
TEST(ReadWord, Table) {
  const WordRow rows[] = {
      {"* 3 EXPUNGE", "*", "3 EXPUNGE"}, {"  3 EXPUNGE", "3", "EXPUNGE"}, {"word", "word", ""},
      {"two  spaces", "two", " spaces"}, {"", nullptr, ""},             {"   ", nullptr, ""},
      {"\"My Folder\" (x)", "\"My", "Folder\" (x)"},
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    wftest::GuardedText text(rows[i].input);
    const char* cursor = text.c_str();
    ByteText word = wfimap::ReadWord(&cursor);
    if (rows[i].word == nullptr) {
      EXPECT_FALSE(word) << "row " << i;
    } else {
      ASSERT_TRUE(word) << "row " << i;
      EXPECT_STREQ(word.get(), rows[i].word) << "row " << i;
    }
    EXPECT_STREQ(cursor, rows[i].rest) << "row " << i;
  }
}

// The count is in characters, and the spaces after them are skipped as well: 7 passes "* FLAGS"
// and then the space before "(x)". "* FL" has only 4 characters, so the same count must stop at
// its end.
TEST(SkipChars, StopsAtTheEndAndSkipsSpaces) {
  const struct {
    const char* input;
    size_t count;
    const char* rest;
  } rows[] = {{"* FLAGS (x)", 7, "(x)"}, {"* FL", 7, ""}, {"", 3, ""}, {"abc   def", 3, "def"}, {"ab", 0, "ab"}};
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    wftest::GuardedText text(rows[i].input);
    const char* cursor = text.c_str();
    wfimap::SkipChars(&cursor, rows[i].count);
    EXPECT_STREQ(cursor, rows[i].rest) << "row " << i;
  }
}

// Text that does not begin with a digit gives 0, as null does. 4294967295 is the largest 32-bit
// value, and bigger numbers stay there instead of wrapping round.
TEST(DecimalValue, DigitsLimitsAndSaturation) {
  EXPECT_EQ(wfimap::DecimalValue("4711 rest"), 4711u);
  EXPECT_EQ(wfimap::DecimalValue("x1"), 0u);
  EXPECT_EQ(wfimap::DecimalValue(nullptr), 0u);
  EXPECT_EQ(wfimap::DecimalValue("4294967295"), 4294967295u);
  EXPECT_EQ(wfimap::DecimalValue("99999999999999999999999"), 4294967295u);
  // The second argument limits the digits read: the first 9 of these 12 give 123456789.
  EXPECT_EQ(wfimap::DecimalValue("123456789012", 9), 123456789u);
}

TEST(ParseLiteralSize, Digits) {
  // Starts at 1 so that the 0 expected next proves that the function wrote it.
  uint64_t size = 1;
  EXPECT_TRUE(wfimap::ParseLiteralSize("0", 1, size));
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(wfimap::ParseLiteralSize("123", 3, size));
  EXPECT_EQ(size, 123u);
  // This is 2 to the power of 32, one more than 32 bits hold, so it shows that the size is not cut
  // down to 32 bits.
  EXPECT_TRUE(wfimap::ParseLiteralSize("4294967296", 10, size));
  EXPECT_EQ(size, 4294967296u);
  EXPECT_TRUE(wfimap::ParseLiteralSize("99999999999999999999999999", 26, size));
  EXPECT_EQ(size, UINT64_MAX);  // saturated, so ReadLiteral refuses it
  // Each character must be a digit and there must be at least one, so empty text, a trailing
  // letter and a sign are refused, as is null with a length.
  EXPECT_FALSE(wfimap::ParseLiteralSize("", 0, size));
  EXPECT_FALSE(wfimap::ParseLiteralSize("12a", 3, size));
  EXPECT_FALSE(wfimap::ParseLiteralSize("-1", 2, size));
  EXPECT_FALSE(wfimap::ParseLiteralSize(nullptr, 3, size));
}

}  // namespace
