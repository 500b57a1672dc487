// platform/mapped_file.h on both backends.
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform_test_util.h"

namespace {

using namespace platform;
using wftest::ReadWholeFile;
using wftest::ScratchDir;

// Sharing is open to all because the first test reads the path through ReadWholeFile while this
// handle is still open.
ErrorCode OpenRw(const std::string& path, FileDisposition d, File& f) {
  return File::Open(path.c_str(), FileAccess::ReadWrite, d, FileShare::All, FileAttribute::Normal, f);
}

TEST(MappedViewTest, WriteFlushReachesTheFile) {
  ScratchDir dir;
  std::string path = dir / "map.bin";
  File f;
  ASSERT_EQ(OpenRw(path, FileDisposition::CreateNew, f), kOk);
  MappedView view;
  ASSERT_EQ(view.Create(&f, 8192), kOk);
  ASSERT_NE(view.data(), nullptr);
  EXPECT_EQ(view.size(), 8192u);
  // A new file grows to the size, zero-filled.
  uint64_t size = 0;
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 8192u);
  // ASSERT stops at the first nonzero byte instead of reporting up to 8192 failures.
  for (uint32_t i = 0; i < view.size(); ++i) ASSERT_EQ(view.data()[i], 0) << i;

  const char text[] = "mapped message body";
  // The minus one leaves out the terminating NUL, so 19 bytes are copied.
  std::memcpy(view.data(), text, sizeof text - 1);
  // Index 8191 is the last byte of the view, so the later check covers its far end as well as its
  // start.
  view.data()[8191] = 'E';
  EXPECT_EQ(view.Flush(), kOk);
  // Read while the view is still open, so the bytes cannot owe their arrival to Close.
  std::string content = ReadWholeFile(path);
  ASSERT_EQ(content.size(), 8192u);
  EXPECT_EQ(content.substr(0, sizeof text - 1), text);
  EXPECT_EQ(content[8191], 'E');

  // The file seen through the handle matches too.
  char buffer[sizeof text - 1];
  uint32_t got = 0;
  ASSERT_EQ(f.Seek(0, SeekOrigin::Begin), kOk);
  ASSERT_EQ(f.Read(buffer, sizeof buffer, got), kOk);
  EXPECT_EQ(std::string(buffer, got), text);
  view.Close();
  EXPECT_EQ(view.data(), nullptr);
  EXPECT_EQ(view.size(), 0u);
}

// A 4096-byte view over a 10000-byte file must neither cut the file down to the view nor disturb
// the bytes beyond it.
TEST(MappedViewTest, ExistingContentIsMappedAndALargerFileKeepsItsSize) {
  ScratchDir dir;
  std::string path = dir / "map.bin";
  std::string original(10000, 'x');
  original.replace(0, 5, "HELLO");
  ASSERT_EQ(wftest::WriteWholeFile(path, original), kOk);
  File f;
  ASSERT_EQ(OpenRw(path, FileDisposition::OpenExisting, f), kOk);
  {
    // The inner scope ends the view while f is still open; without an explicit Flush, the edit has
    // to survive destruction alone.
    MappedView view;
    ASSERT_EQ(view.Create(&f, 4096), kOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(view.data()), 5), "HELLO");
    view.data()[0] = 'J';
  }  // the destructor flushes and unmaps
  uint64_t size = 0;
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 10000u);
  f.Close();
  std::string content = ReadWholeFile(path);
  EXPECT_EQ(content.substr(0, 5), "JELLO");
  EXPECT_EQ(content.size(), 10000u);
}

TEST(MappedViewTest, AnonymousMemory) {
  MappedView view;
  ASSERT_EQ(view.Create(nullptr, 1u << 20), kOk);
  ASSERT_NE(view.data(), nullptr);
  EXPECT_EQ(view.size(), 1u << 20);
  EXPECT_EQ(view.data()[0], 0);
  EXPECT_EQ(view.data()[(1u << 20) - 1], 0);
  // The step of 4096 gives 256 writes, and i >> 12 runs from 0 to 255, so the values fit a byte
  // without repeating; i = 8192 stores 2. Checking in a second loop, after all the writes, would
  // expose two offsets sharing memory.
  for (uint32_t i = 0; i < view.size(); i += 4096) view.data()[i] = static_cast<uint8_t>(i >> 12);
  for (uint32_t i = 0; i < view.size(); i += 4096) ASSERT_EQ(view.data()[i], static_cast<uint8_t>(i >> 12));
  EXPECT_EQ(view.Flush(), kOk);
  view.Close();
  view.Close();  // safe twice
  EXPECT_EQ(view.Flush(), kErrorInvalidHandle);
}

TEST(MappedViewTest, CreateAgainReplacesTheView) {
  MappedView view;
  ASSERT_EQ(view.Create(nullptr, 4096), kOk);
  // A nonzero mark, so that reading 0 after the second Create shows fresh memory.
  view.data()[0] = 7;
  ASSERT_EQ(view.Create(nullptr, 8192), kOk);
  EXPECT_EQ(view.size(), 8192u);
  EXPECT_EQ(view.data()[0], 0);
}

TEST(MappedViewTest, Errors) {
  ScratchDir dir;
  MappedView view;
  EXPECT_EQ(view.Create(nullptr, 0), kErrorInvalidParameter);
  File closed;
  EXPECT_EQ(view.Create(&closed, 4096), kErrorInvalidHandle);
  std::string path = dir / "ro.bin";
  ASSERT_EQ(wftest::WriteWholeFile(path, "read only"), kOk);
  File ro;
  ASSERT_EQ(File::Open(path.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::All,
                       FileAttribute::Normal, ro),
            kOk);
  // The file holds 9 bytes, so a 4096-byte view would need it to grow, which a read-only handle
  // must refuse.
  EXPECT_EQ(view.Create(&ro, 4096), kErrorAccessDenied);
  EXPECT_EQ(view.data(), nullptr);
  uint64_t size = 0;
  EXPECT_EQ(ro.Size(size), kOk);
  EXPECT_EQ(size, 9u);  // not grown
}

}  // namespace
