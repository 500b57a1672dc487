// TempFile and CreateScratchFile: who owns which file, and when it goes.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "mime/mime_parser.h"
#include "mime/temp_file.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::MimeParser;
using wfmime::TempFile;

// Fixture for tests of file ownership: the parser makes the scratch files, and the TempFile
// holders have to delete them.
class TempFileTest : public MimeFileTest {
 protected:
  // A holder with a fresh scratch file from the test's parser.
  std::unique_ptr<TempFile> NewHolder() {
    auto holder = std::make_unique<TempFile>();
    // One call supplies both halves of the holder: the path goes into its buffer and the open
    // handle is returned. The holder needs the path to delete the file later.
    holder->handle() = parser_->CreateScratchFile(holder->path_buffer());
    EXPECT_TRUE(holder->IsOpen());
    return holder;
  }
  std::unique_ptr<MimeParser> parser_ = MakeParser();
};

TEST_F(TempFileTest, ANewHolderHasNothing) {
  TempFile holder;
  EXPECT_STREQ(holder.path(), "");
  EXPECT_FALSE(holder.IsOpen());
  EXPECT_FALSE(holder.HasPath());
}

TEST_F(TempFileTest, CloseKeepsTheFileAndDestroyDeletesIt) {
  std::unique_ptr<TempFile> holder = NewHolder();
  // The path is copied because the holder's own buffer is gone after the reset, when the test
  // still has to look for the file.
  const std::string path = holder->path();
  ASSERT_EQ(holder->handle().Write("abc", 3), platform::kOk);
  holder->Close();
  EXPECT_FALSE(holder->IsOpen());
  // This read also shows that Close gave up the unshared handle; otherwise the open would be
  // refused.
  EXPECT_EQ(ReadFileBytes(path), "abc");
  holder.reset();
  EXPECT_FALSE(platform::FileExists(path.c_str()));
}

TEST_F(TempFileTest, DestroyWithTheHandleOpenStillDeletes) {
  std::unique_ptr<TempFile> holder = NewHolder();
  const std::string path = holder->path();
  holder.reset();  // the unshared handle is closed first, or the delete would fail
  EXPECT_FALSE(platform::FileExists(path.c_str()));
}

TEST_F(TempFileTest, TakeOverMovesPathAndHandle) {
  std::unique_ptr<TempFile> source = NewHolder();
  const std::string path = source->path();
  TempFile target;
  target.TakeOver(*source);
  EXPECT_STREQ(target.path(), path.c_str());
  EXPECT_TRUE(target.IsOpen());
  EXPECT_STREQ(source->path(), "");
  EXPECT_FALSE(source->IsOpen());
  // The source is destroyed while the target still lives. Had it kept the path, its destructor
  // would delete the file the target now owns.
  source.reset();
  EXPECT_TRUE(platform::FileExists(path.c_str())) << "the emptied holder deletes nothing";
  // Writing shows that the handle that moved across still works and is not merely reported as
  // open.
  ASSERT_EQ(target.handle().Write("x", 1), platform::kOk);
}

TEST_F(TempFileTest, TakeOverDoesNotDeleteTheTakersOldFile) {
  std::unique_ptr<TempFile> target = NewHolder();
  const std::string old_path = target->path();
  std::unique_ptr<TempFile> source = NewHolder();
  target->TakeOver(*source);
  EXPECT_TRUE(platform::FileExists(old_path.c_str()));
  // After the takeover the target knows just the new path, so no holder is left to delete the old
  // file.
  platform::FileDelete(old_path.c_str());  // the caller's job, as documented
}

TEST_F(TempFileTest, ScratchFileIsNewEmptyUnsharedAndNamedWfi) {
  char path[wfmime::kPathBufferSize];
  TempFile owner;  // deletes it at the end
  owner.handle() = parser_->CreateScratchFile(path);
  // The parser filled a separate buffer, so the owner learns the path here; without the copy its
  // destructor would have nothing to delete.
  std::memcpy(owner.path_buffer(), path, sizeof path);
  platform::File& file = owner.handle();
  ASSERT_TRUE(file.IsOpen());

  const std::string full = path;
  const std::string dir = dir_.path();
  ASSERT_EQ(full.compare(0, dir.size(), dir), 0) << full;
  std::string name = full.substr(full.find_last_of("/\\") + 1);
  // Upper-casing makes the name check ignore case. The cast to unsigned char is needed because
  // toupper is undefined for negative values other than EOF.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(name.substr(0, 3), "WFI") << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".TMP") << name;
  // Starting at 1 means the zero below has to come from Size.
  uint64_t size = 1;
  ASSERT_EQ(file.Size(size), platform::kOk);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(file.Write("rw", 2), platform::kOk);
  platform::File second;
  // The second open offers full sharing and is still refused, because the first handle shares
  // nothing.
  EXPECT_EQ(platform::File::Open(path, platform::FileAccess::Read,
                                 platform::FileDisposition::OpenExisting, platform::FileShare::All,
                                 platform::FileAttribute::Normal, second),
            platform::kErrorSharingViolation);
}

TEST_F(TempFileTest, ScratchFilesAreUnique) {
  std::unique_ptr<TempFile> a = NewHolder();
  std::unique_ptr<TempFile> b = NewHolder();
  EXPECT_STRNE(a->path(), b->path());
}

TEST_F(TempFileTest, EmptyTempDirectoryMeansTheSystemOne) {
  // SetTempDirectory is not called on this parser, so its directory is the default one.
  MimeParser parser;
  TempFile holder;
  holder.handle() = parser.CreateScratchFile(holder.path_buffer());
  ASSERT_TRUE(holder.IsOpen());
  const std::string path = holder.path();
  EXPECT_EQ(path.compare(0, PrivateSystemTemp().size(), PrivateSystemTemp()), 0) << path;
}

TEST_F(TempFileTest, MissingDirectoryGivesNoFileAndAnEmptyPath) {
  MimeParser parser;
  parser.SetTempDirectory(dir_.Join("missing").c_str());
  char path[wfmime::kPathBufferSize];
  // Filling the buffer with non-zero bytes shows that the failing call itself writes the
  // terminator.
  std::memset(path, 'x', sizeof path);
  platform::File file = parser.CreateScratchFile(path);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_STREQ(path, "");
}

TEST_F(TempFileTest, PathLongerThanAHolderKeepsIsRefusedAndLeavesNothing) {
  // A directory whose scratch paths would exceed 259 characters.
  std::string deep = dir_.path();
  std::vector<std::string> made;
  // Each turn adds 21 characters, a separator and twenty d's, so the loop ends with a length from
  // 250 to 270.
  while (deep.size() < 250) {
    deep = platform::JoinPath(deep, std::string(20, 'd'));
    ASSERT_EQ(platform::DirectoryCreate(deep.c_str()), platform::kOk);
    made.push_back(deep);
  }
  MimeParser parser;
  parser.SetTempDirectory(deep.c_str());
  char path[wfmime::kPathBufferSize];
  platform::File file = parser.CreateScratchFile(path);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_STREQ(path, "");
  std::vector<std::string> names;
  platform::DirectoryList(deep.c_str(), names);
  // A refusal must not leave behind a file that the caller has no path to delete.
  EXPECT_TRUE(names.empty()) << names.size();
  // The deepest directory goes first, since a directory has to be empty to be removed.
  for (auto it = made.rbegin(); it != made.rend(); ++it) platform::DirectoryRemove(it->c_str());
}

}  // namespace
}  // namespace wfmime_test
