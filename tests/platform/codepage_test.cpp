// platform/codepage.h on both backends (the Windows build under Wine runs
// with code page 1252, like the POSIX backend).
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"

namespace {

using namespace platform;

#define REQUIRE_1252()                                                        \
  if (AnsiCodePage() != 1252) GTEST_SKIP() << "code page " << AnsiCodePage()

TEST(CodePageTest, AnsiCodePage) {
#ifdef _WIN32
  EXPECT_NE(AnsiCodePage(), 0u);
#else
  EXPECT_EQ(AnsiCodePage(), 1252u);
#endif
}

TEST(CodePageTest, EuroSignBothWays) {
  REQUIRE_1252();
  std::u16string wide;
  ASSERT_TRUE(AnsiToUtf16("\x80", wide));
  EXPECT_EQ(wide, u"\u20AC");
  std::string narrow;
  ASSERT_TRUE(Utf16ToAnsi(u"\u20AC", narrow));
  EXPECT_EQ(narrow, "\x80");
}

TEST(CodePageTest, MixedTextRoundTrips) {
  REQUIRE_1252();
  const char text[] = "Caf\xE9 \x93quoted\x94 \x80 5 \x85 \x9F";
  std::u16string wide;
  ASSERT_TRUE(AnsiToUtf16(text, wide));
  EXPECT_EQ(wide, u"Caf\u00E9 \u201Cquoted\u201D \u20AC 5 \u2026 \u0178");
  std::string back;
  ASSERT_TRUE(Utf16ToAnsi(wide.c_str(), back));
  EXPECT_EQ(back, text);
}

TEST(CodePageTest, TheWholeTable) {
  REQUIRE_1252();
  // Microsoft's 1252 for 0x80-0x9F; the undefined five map to the C1
  // control of the same number.
  const char16_t expected[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::u16string wide;
  ASSERT_TRUE(AnsiToUtf16(all.c_str(), wide));
  ASSERT_EQ(wide.size(), 255u);
  for (int b = 1; b < 256; ++b) {
    char16_t want = (b >= 0x80 && b <= 0x9F) ? expected[b - 0x80] : static_cast<char16_t>(b);
    EXPECT_EQ(static_cast<int>(wide[b - 1]), static_cast<int>(want)) << "byte " << b;
  }
  std::string back;
  ASSERT_TRUE(Utf16ToAnsi(wide.c_str(), back));
  EXPECT_EQ(back, all);
}

TEST(CodePageTest, ANulEndsTheConversion) {
  const char narrow_in[] = "ab\0cd";
  std::u16string wide = u"stale";
  ASSERT_TRUE(AnsiToUtf16(narrow_in, wide));
  EXPECT_EQ(wide, u"ab");
  const char16_t wide_in[] = u"xy\0zw";
  std::string narrow = "stale";
  ASSERT_TRUE(Utf16ToAnsi(wide_in, narrow));
  EXPECT_EQ(narrow, "xy");
}

TEST(CodePageTest, EmptyAndNull) {
  std::u16string wide = u"stale";
  ASSERT_TRUE(AnsiToUtf16("", wide));
  EXPECT_TRUE(wide.empty());
  std::string narrow = "stale";
  ASSERT_TRUE(Utf16ToAnsi(u"", narrow));
  EXPECT_TRUE(narrow.empty());
  EXPECT_FALSE(AnsiToUtf16(nullptr, wide));
  EXPECT_FALSE(Utf16ToAnsi(nullptr, narrow));
}

TEST(CodePageTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  REQUIRE_1252();
  std::string narrow;
  // U+0100 (best fit would say 'A'), U+FF0F full-width solidus (best fit
  // would say '/'), U+0080 (no 1252 byte), a surrogate pair (two units).
  const char16_t text[] = {u'a', 0x0100, 0xFF0F, 0x0080, 0xD83D, 0xDE00, u'z', 0};
  ASSERT_TRUE(Utf16ToAnsi(text, narrow));
  EXPECT_EQ(narrow, "a????" "?z");
}

TEST(CodePageTest, NextCharStepsOneCharacter) {
  const char text[] = "a\xE9\x80z";
  const char* p = text;
  p = NextChar(p);
  EXPECT_EQ(p, text + 1);
  if (AnsiCodePage() == 1252) {
    p = NextChar(p);
    EXPECT_EQ(p, text + 2);
    p = NextChar(p);
    EXPECT_EQ(p, text + 3);
    p = NextChar(p);
    EXPECT_EQ(p, text + 4);
  } else {
    while (*p != '\0') p = NextChar(p);
  }
  // At the NUL: stays.
  EXPECT_EQ(NextChar(p), p);
  const char* empty = "";
  EXPECT_EQ(NextChar(empty), empty);
}

#ifdef _WIN32
// Only under a Japanese Windows locale: ctest runs this suite a second time
// under Wine with LANG=ja_JP.UTF-8 (tests/platform/CMakeLists.txt). A
// double-byte character is stepped over whole.
TEST(CodePageTest, NextCharStepsOverDoubleByteCharacters) {
  if (AnsiCodePage() != 932) GTEST_SKIP() << "needs code page 932, not " << AnsiCodePage();
  const char text[] = "a\x82\xA0" "b";  // 'a', HIRAGANA LETTER A, 'b'
  EXPECT_EQ(NextChar(text), text + 1);
  EXPECT_EQ(NextChar(text + 1), text + 3);
  EXPECT_EQ(NextChar(text + 3), text + 4);
  std::u16string wide;
  ASSERT_TRUE(AnsiToUtf16(text, wide));
  EXPECT_EQ(wide, u"a\u3042b");
  std::string back;
  ASSERT_TRUE(Utf16ToAnsi(wide.c_str(), back));
  EXPECT_EQ(back, text);
  // KATAKANA LETTER SO is 83 5C: its trail byte is no separator.
  EXPECT_EQ(JoinPath("dir\x83\x5C", "n"), "dir\x83\x5C\\n");
  EXPECT_EQ(JoinPath("dir\\", "n"), "dir\\n");
}
#endif  // _WIN32

}  // namespace
