// platform/disk.h on both backends.
#include "platform/disk.h"

#include <gtest/gtest.h>

#include "platform_test_util.h"

namespace {

TEST(DiskTest, BytesPerSectorIsAPlausiblePowerOfTwo) {
  uint32_t bytes = platform::CurrentDriveBytesPerSector();
  // Nonzero on every machine the suite runs on (Wine always answers 512).
  ASSERT_NE(bytes, 0u);
  EXPECT_GE(bytes, 512u);
  EXPECT_LE(bytes, 65536u);
  EXPECT_EQ(bytes & (bytes - 1), 0u) << bytes;
  if (wftest::RunningUnderWine()) {
    EXPECT_EQ(bytes, 512u) << "Wine reports 512 for every drive";
  }
}

TEST(DiskTest, AnswerIsCached) {
  uint32_t first = platform::CurrentDriveBytesPerSector();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(platform::CurrentDriveBytesPerSector(), first);
}

}  // namespace
