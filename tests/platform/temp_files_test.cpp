// platform/temp_files.h on both backends.
#include "platform/temp_files.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/thread.h"
#include "platform_test_util.h"

#ifndef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace platform;
using wftest::BaseName;
using wftest::ScratchDir;

// Windows may write lower-case hex and ".tmp" (Wine does), so no case.
const std::regex kTempName("^WFI[0-9A-F]{1,4}\\.TMP$", std::regex::icase);

TEST(SystemTempDirectoryTest, EndsInSeparatorAndExists) {
  std::string dir;
  ASSERT_EQ(SystemTempDirectory(dir), kOk);
  // This has to stop the test, because back() on an empty string is undefined.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), kPathSeparator) << dir;
  EXPECT_TRUE(DirectoryExists(dir.c_str())) << dir;
}

TEST(CreateUniqueTempFileTest, NameFormCreatedEmptyInTheDirectory) {
  ScratchDir dir;
  std::string path;
  ASSERT_EQ(CreateUniqueTempFile(dir.path().c_str(), "WFI", path), kOk);
  EXPECT_TRUE(std::regex_match(BaseName(path), kTempName)) << path;
  // The compared part is one character longer than the directory, so it takes in the separator:
  // the file lies directly under the directory that was passed.
  EXPECT_EQ(path.substr(0, dir.path().size() + 1), dir.path() + kPathSeparator) << path;
  EXPECT_TRUE(FileExists(path.c_str()));
  // Starts at a value no empty file has, so a call that left size untouched would not pass the
  // check for 0.
  uint64_t size = 99;
  EXPECT_EQ(FileSizeOf(path.c_str(), size), kOk);
  EXPECT_EQ(size, 0u);
  // The file is closed and usable by the caller.
  File f;
  // Opening with no sharing is the strict form of the check: a handle still held from the creation
  // would conflict with it.
  EXPECT_EQ(File::Open(path.c_str(), FileAccess::ReadWrite, FileDisposition::OpenExisting,
                       FileShare::None, FileAttribute::Temporary, f),
            kOk);
}

TEST(CreateUniqueTempFileTest, DirectoryWithTrailingSeparator) {
  ScratchDir dir;
  std::string with_sep = dir.path() + kPathSeparator;
  std::string path;
  ASSERT_EQ(CreateUniqueTempFile(with_sep.c_str(), "WFI", path), kOk);
  EXPECT_TRUE(std::regex_match(BaseName(path), kTempName)) << path;
  EXPECT_TRUE(FileExists(path.c_str()));
  std::vector<std::string> names;
  // Listing by the path without the separator shows that both spellings reach the same directory.
  ASSERT_EQ(DirectoryList(dir.path().c_str(), names), kOk);
  // Stops the test before names[0] is read from an empty list.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], BaseName(path));
}

TEST(CreateUniqueTempFileTest, PrefixKeepsThreeCharacters) {
  ScratchDir dir;
  std::string path;
  // A prefix kept whole would give something like WFIMAP1.TMP, which kTempName rejects at the M:
  // after WFI it takes only one to four hex digits and then the extension.
  ASSERT_EQ(CreateUniqueTempFile(dir.path().c_str(), "WFIMAP", path), kOk);
  EXPECT_TRUE(std::regex_match(BaseName(path), kTempName)) << path;
  ASSERT_EQ(CreateUniqueTempFile(dir.path().c_str(), "", path), kOk);
  EXPECT_TRUE(std::regex_match(BaseName(path), std::regex("^[0-9A-F]{1,4}\\.TMP$", std::regex::icase)))
      << path;
}

TEST(CreateUniqueTempFileTest, TwoHundredCallsGiveTwoHundredFiles) {
  ScratchDir dir;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string path;
    ASSERT_EQ(CreateUniqueTempFile(dir.path().c_str(), "WFI", path), kOk) << i;
    EXPECT_TRUE(std::regex_match(BaseName(path), kTempName)) << path;
    // insert().second is false when the path is already in the set, so the first repeat is
    // reported with its name.
    EXPECT_TRUE(seen.insert(path).second) << "repeated " << path;
  }
  std::vector<std::string> names;
  ASSERT_EQ(DirectoryList(dir.path().c_str(), names), kOk);
  // Distinct paths alone would not show that the files exist; the listing proves that each call
  // left its own file behind.
  EXPECT_EQ(names.size(), 200u);
}

// Shared by the threads of one run. dir is set before they start and only read afterwards; mutex
// guards paths and failures until the threads are joined.
struct ConcurrentRun {
  std::string dir;
  std::mutex mutex;
  std::vector<std::string> paths;
  int failures = 0;
};

// Thread entry: makes 50 files and only records the outcome, leaving the checks to the test after
// the joins.
void MakeTempFiles(void* p) {
  ConcurrentRun* run = static_cast<ConcurrentRun*>(p);
  for (int i = 0; i < 50; ++i) {
    std::string path;
    ErrorCode code = CreateUniqueTempFile(run->dir.c_str(), "WFI", path);
    // Taken after the creation, not around it. Holding the lock during the call would run the
    // creations one at a time, and the test would no longer exercise concurrent callers.
    std::lock_guard<std::mutex> hold(run->mutex);
    if (code != kOk) ++run->failures;
    else run->paths.push_back(path);
  }
}

TEST(CreateUniqueTempFileTest, ConcurrentCallersNeverShareAFile) {
  ScratchDir dir;
  ConcurrentRun run;
  run.dir = dir.path();
  Thread threads[4];
  for (Thread& t : threads) ASSERT_EQ(t.Start(&MakeTempFiles, &run), kOk);
  // The joins come before the checks, which read run without its mutex.
  for (Thread& t : threads) EXPECT_TRUE(t.Join(kWaitForever));
  EXPECT_EQ(run.failures, 0);
  std::set<std::string> unique(run.paths.begin(), run.paths.end());
  // Four threads with 50 files each make 200 paths; a name handed out twice would collapse in the
  // set and lower the count.
  EXPECT_EQ(unique.size(), 200u);
  std::vector<std::string> names;
  ASSERT_EQ(DirectoryList(dir.path().c_str(), names), kOk);
  EXPECT_EQ(names.size(), 200u);
}

TEST(CreateUniqueTempFileTest, MissingDirectoryIsErrorDirectory) {
  ScratchDir dir;
  // The preset text shows that a failing call clears the output and does not just leave it alone.
  std::string path = "unchanged";
  EXPECT_EQ(CreateUniqueTempFile((dir / "missing").c_str(), "WFI", path), kErrorDirectory);
  EXPECT_TRUE(path.empty());
  // A plain file standing where the directory should be gives the same code as a missing
  // directory.
  ASSERT_EQ(wftest::WriteWholeFile(dir / "file", "x"), kOk);
  EXPECT_EQ(CreateUniqueTempFile((dir / "file").c_str(), "WFI", path), kErrorDirectory);
  EXPECT_EQ(CreateUniqueTempFile(nullptr, "WFI", path), kErrorInvalidParameter);
}

// The Windows service writes the name into a MAX_PATH buffer without a
// size, so a directory too long for it is refused before any call.
TEST(CreateUniqueTempFileTest, OverlongDirectoryIsRefusedBeforeTheCall) {
  std::string path = "unchanged";
  // One character over the limit is the shortest length refused. No such directory exists either,
  // so getting this code and not kErrorDirectory shows that the length is judged first.
  const std::string longest(kMaxTempDirectory + 1, 'd');
  EXPECT_EQ(CreateUniqueTempFile(longest.c_str(), "WFI", path), kErrorFilenameTooLong);
  EXPECT_TRUE(path.empty());
  const std::string very_long(4000, 'd');
  EXPECT_EQ(CreateUniqueTempFile(very_long.c_str(), "WFI", path), kErrorFilenameTooLong);
}

#ifndef _WIN32
// Every one of the 65535 names taken: the search gives up with
// kErrorFileExists instead of looping; one freed name is found wherever the
// search starts, across the wrap from FFFF to 1.
TEST(CreateUniqueTempFileTest, AllNamesTakenIsFileExists) {
  ScratchDir dir;
  // Numbering starts at 1, and %X does not pad: 1 gives WFI1.TMP and 0x8000 gives WFI8000.TMP. The
  // longest name, WFIFFFF.TMP, needs 12 bytes with its terminator.
  for (unsigned n = 1; n <= 0xFFFF; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "WFI%X.TMP", n);
    // O_EXCL makes the open fail on a name that already exists, so each success is one more name
    // taken.
    int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  std::string path;
  EXPECT_EQ(CreateUniqueTempFile(dir.path().c_str(), "WFI", path), kErrorFileExists);
  EXPECT_TRUE(path.empty());
  File owned;
  EXPECT_EQ(CreateOwnedTempFile(dir.path().c_str(), "WFI", path, owned), kErrorFileExists);
  EXPECT_FALSE(owned.IsOpen());
  EXPECT_TRUE(path.empty());
  // The first, last and a middle number. Each pass starts with every name taken and frees exactly
  // one, so the path the search must return is known in advance.
  for (const char* freed : {"WFI1.TMP", "WFIFFFF.TMP", "WFI8000.TMP"}) {
    ASSERT_EQ(::unlink((dir / freed).c_str()), 0);
    ASSERT_EQ(CreateUniqueTempFile(dir.path().c_str(), "WFI", path), kOk);
    EXPECT_EQ(path, dir / freed);
    // The lean create skips the taken names the same way.
    ASSERT_EQ(::unlink((dir / freed).c_str()), 0);
    ASSERT_EQ(CreateOwnedTempFile(dir.path().c_str(), "WFI", path, owned), kOk);
    EXPECT_EQ(path, dir / freed);
    // Deleting the owned file frees the name once more for the refill below.
    EXPECT_EQ(DeleteOwnedTempFile(owned, path.c_str()), kOk);
    // Takes the name again to restore the full directory. Without this the next pass would have
    // two free names, and its expected path would depend on where the search starts.
    ASSERT_EQ(CreateUniqueTempFile(dir.path().c_str(), "WFI", path), kOk);
  }
  for (unsigned n = 1; n <= 0xFFFF; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "WFI%X.TMP", n);
    ::unlink((dir / name).c_str());
  }
}
#endif

TEST(CreateUniqueTempFileTest, WorksInTheSystemTempDirectory) {
  std::string tmp, path;
  ASSERT_EQ(SystemTempDirectory(tmp), kOk);
  ASSERT_EQ(CreateUniqueTempFile(tmp.c_str(), "WFI", path), kOk);
  EXPECT_TRUE(std::regex_match(BaseName(path), kTempName)) << path;
  // tmp already ends in a separator, so none is added here, unlike in the scratch directory tests.
  EXPECT_EQ(path.substr(0, tmp.size()), tmp);
  // The directory is not the test's own, so the file is removed here by hand.
  EXPECT_EQ(FileDelete(path.c_str()), kOk);
}

TEST(CreateOpenUniqueTempFileTest, MakesTheSameNameAndHandsItOverOpen) {
  ScratchDir dir;
  std::set<std::string> unique;
  for (int i = 0; i < 50; ++i) {
    std::string path;
    File file;
    ASSERT_EQ(CreateOpenUniqueTempFile(dir.path().c_str(), "WFI", path, file), kOk) << i;
    EXPECT_TRUE(std::regex_match(BaseName(path), kTempName)) << path;
    EXPECT_EQ(path.substr(0, dir.path().size() + 1), dir.path() + kPathSeparator) << path;
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write("x", 1), kOk);
    // Unshared: no other open while this one lives.
    File other;
    // The second open offers full sharing, so the refusal can only come from how the first handle
    // was opened.
    EXPECT_EQ(File::Open(path.c_str(), FileAccess::Read, FileDisposition::OpenExisting,
                         FileShare::All, FileAttribute::Normal, other),
              kErrorSharingViolation);
    unique.insert(path);
  }
  EXPECT_EQ(unique.size(), 50u);
  // A name CreateUniqueTempFile made is taken: the next one is another.
  std::string made, opened;
  ASSERT_EQ(CreateUniqueTempFile(dir.path().c_str(), "WFI", made), kOk);
  File file;
  ASSERT_EQ(CreateOpenUniqueTempFile(dir.path().c_str(), "WFI", opened, file), kOk);
  EXPECT_NE(made, opened);
}

TEST(CreateOpenUniqueTempFileTest, FailuresGiveTheCreationsError) {
  ScratchDir dir;
  ASSERT_EQ(wftest::WriteWholeFile(dir / "file", "x"), kOk);
  struct Row {
    std::string dir;
    ErrorCode expected;
  };
  // Each row is a directory argument with the error it must give; all of them must also leave the
  // path empty and the file closed.
  const Row rows[] = {
      {dir / "missing", kErrorDirectory},
      {dir / "file", kErrorDirectory},
      {"", kErrorDirectory},
      {std::string(kMaxTempDirectory + 1, 'd'), kErrorFilenameTooLong},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    // Both outputs are made anew for each row, so nothing left by an earlier row can affect the
    // checks.
    std::string path = "unchanged";
    File file;
    EXPECT_EQ(CreateOpenUniqueTempFile(rows[i].dir.c_str(), "WFI", path, file), rows[i].expected)
        << i;
    EXPECT_TRUE(path.empty()) << i;
    EXPECT_FALSE(file.IsOpen()) << i;
  }
  std::string path;
  File file;
  // Null is tested outside the table because Row holds a std::string, which cannot be built from a
  // null pointer.
  EXPECT_EQ(CreateOpenUniqueTempFile(nullptr, "WFI", path, file), kErrorInvalidParameter);
}

}  // namespace
