// platform::IsPathSeparator: '/' on both backends, '\' only on Win32, and
// the backend's own separator always.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"

namespace {

static_assert(platform::IsPathSeparator('/'), "'/' separates on every backend");
static_assert(platform::IsPathSeparator(platform::kPathSeparator),
              "the backend's separator is one");

TEST(PathSeparator, SlashOnEveryBackend) { EXPECT_TRUE(platform::IsPathSeparator('/')); }

TEST(PathSeparator, BackslashOnlyOnWin32) {
#ifdef _WIN32
  EXPECT_TRUE(platform::IsPathSeparator('\\'));
#else
  EXPECT_FALSE(platform::IsPathSeparator('\\'));
#endif
}

TEST(PathSeparator, NothingElse) {
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    if (ch == '/' || ch == '\\') continue;
    EXPECT_FALSE(platform::IsPathSeparator(ch)) << "byte " << c;
  }
}

TEST(PathSeparator, AgreesWithJoinPath) {
  // JoinPath adds no separator after a directory that ends in one.
  const std::string joined = platform::JoinPath(std::string("dir") + platform::kPathSeparator, "x");
  EXPECT_EQ(joined, std::string("dir") + platform::kPathSeparator + "x");
  EXPECT_TRUE(platform::IsPathSeparator(platform::JoinPath("dir", "x")[3]));
}

}  // namespace
