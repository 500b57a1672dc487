// CreateOwnedTempFile and DeleteOwnedTempFile (platform/temp_files.h), and
// a mapping over such a file (MappedView::CreateOverNewFile), on both
// backends.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/mapped_file.h"
#include "platform/temp_files.h"
#include "platform_test_util.h"

namespace {

using namespace platform;
using wftest::BaseName;
using wftest::ScratchDir;

// Each test works in a ScratchDir of its own and counts what is listed there, so a file left
// behind or never made shows up next to the returned codes. Creation hands back an open File
// together with its path, and both go to DeleteOwnedTempFile, which closes and deletes in one
// call. A mapping over the file has to end before that call.
const std::regex kScratchName("^~SY[0-9A-F]{1,4}\\.TMP$", std::regex::icase);

std::vector<std::string> Names(const ScratchDir& dir) {
  std::vector<std::string> names;
  EXPECT_EQ(DirectoryList(dir.path().c_str(), names), kOk);
  return names;
}

TEST(OwnedTempFileTest, MadeEmptyOpenForReadAndWriteThenDeleted) {
  ScratchDir dir;
  // The directory is given without and then with a trailing separator. The count of one in the
  // second pass also relies on the first pass having deleted its file.
  for (const std::string& where : {dir.path(), dir.path() + kPathSeparator}) {
    File file;
    std::string path;
    ASSERT_EQ(CreateOwnedTempFile(where.c_str(), "~SYX", path, file), kOk);
    ASSERT_TRUE(file.IsOpen());
    // X is no hex digit, so a match shows that only the first three characters of "~SYX" reach the
    // name.
    EXPECT_TRUE(std::regex_match(BaseName(path), kScratchName)) << path;
    EXPECT_EQ(path.substr(0, dir.path().size() + 1), dir.path() + kPathSeparator) << path;
    EXPECT_TRUE(FileExists(path.c_str()));
    // Starting at 99 exposes a Size that returns kOk without storing anything.
    uint64_t size = 99;
    EXPECT_EQ(file.Size(size), kOk);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(file.Write("abc", 3), kOk);
    ASSERT_EQ(file.Seek(0, SeekOrigin::Begin), kOk);
    // Four zeroed bytes for a read of three leave the terminator that EXPECT_STREQ needs.
    char back[4] = {};
    uint32_t got = 0;
    ASSERT_EQ(file.Read(back, 3, got), kOk);
    EXPECT_STREQ(back, "abc");
    EXPECT_EQ(Names(dir).size(), 1u);

    EXPECT_EQ(DeleteOwnedTempFile(file, path.c_str()), kOk);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(FileExists(path.c_str())) << path;
    EXPECT_TRUE(Names(dir).empty());
  }
}

// Files alive at once never share a name; each is deleted by its own
// holder.
TEST(OwnedTempFileTest, FilesAliveAtOnceGetNamesOfTheirOwn) {
  ScratchDir dir;
  constexpr int kCount = 40;
  File files[kCount];
  std::string paths[kCount];
  std::set<std::string> seen;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(CreateOwnedTempFile(dir.path().c_str(), "~SY", paths[i], files[i]), kOk) << i;
    // insert().second is false when the path is already in the set.
    EXPECT_TRUE(seen.insert(paths[i]).second) << "repeated " << paths[i];
  }
  EXPECT_EQ(Names(dir).size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(DeleteOwnedTempFile(files[i], paths[i].c_str()), kOk);
  EXPECT_TRUE(Names(dir).empty());
}

// Nothing is checked before the create, yet the errors are those of
// CreateUniqueTempFile.
TEST(OwnedTempFileTest, ErrorsLeaveNoFileAndNoPath) {
  ScratchDir dir;
  ASSERT_EQ(wftest::WriteWholeFile(dir / "file", "x"), kOk);
  struct Row {
    std::string dir;
    ErrorCode code;
  } rows[] = {
      {dir / "missing", kErrorDirectory},
      {dir / "file", kErrorDirectory},
      {"", kErrorDirectory},
      {std::string(kMaxTempDirectory + 1, 'd'), kErrorFilenameTooLong},
  };
  for (const Row& row : rows) {
    File file;
    // A non-empty start proves that a failed create clears path.
    std::string path = "unchanged";
    EXPECT_EQ(CreateOwnedTempFile(row.dir.c_str(), "~SY", path, file), row.code) << row.dir;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(path.empty());
  }
  File file;
  std::string path;
  EXPECT_EQ(CreateOwnedTempFile(nullptr, "~SY", path, file), kErrorInvalidParameter);
  EXPECT_EQ(Names(dir).size(), 1u);  // only "file"
}

TEST(OwnedTempFileTest, AMappingOverItHasTheSizeAndReachesTheFile) {
  ScratchDir dir;
  File file;
  std::string path;
  ASSERT_EQ(CreateOwnedTempFile(dir.path().c_str(), "~SY", path, file), kOk);
  {
    // The inner scope unmaps the view before the delete below, since Windows refuses to delete a
    // file that is still mapped.
    MappedView view;
    ASSERT_EQ(view.CreateOverNewFile(file, 5000), kOk);
    ASSERT_NE(view.data(), nullptr);
    EXPECT_EQ(view.size(), 5000u);
    for (uint32_t i = 0; i < view.size(); ++i) ASSERT_EQ(view.data()[i], 0) << i;
    std::memcpy(view.data(), "mapped", 6);
    // Offset 4999 is the last of the 5000 bytes, so the whole length is writable.
    view.data()[4999] = 'E';
    EXPECT_EQ(view.Flush(), kOk);
    uint64_t size = 0;
    EXPECT_EQ(file.Size(size), kOk);
    EXPECT_EQ(size, 5000u);
    char back[7] = {};
    uint32_t got = 0;
    ASSERT_EQ(file.Seek(0, SeekOrigin::Begin), kOk);
    ASSERT_EQ(file.Read(back, 6, got), kOk);
    EXPECT_STREQ(back, "mapped");
    ASSERT_EQ(file.Seek(4999, SeekOrigin::Begin), kOk);
    ASSERT_EQ(file.Read(back, 1, got), kOk);
    EXPECT_EQ(back[0], 'E');
    // A size of zero is refused, and the earlier mapping is gone afterwards.
    EXPECT_EQ(view.CreateOverNewFile(file, 0), kErrorInvalidParameter);
    EXPECT_EQ(view.data(), nullptr);
  }
  EXPECT_EQ(DeleteOwnedTempFile(file, path.c_str()), kOk);
  EXPECT_TRUE(Names(dir).empty());
  // DeleteOwnedTempFile has closed file, hence the invalid handle.
  MappedView view;
  EXPECT_EQ(view.CreateOverNewFile(file, 10), kErrorInvalidHandle);
}

}  // namespace
