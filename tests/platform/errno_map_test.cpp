// The POSIX backend's errno to Win32 number mapping.
#ifndef _WIN32

#include "platform/posix/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform_test_util.h"

namespace {

using namespace platform;
using posix::ErrorFromErrno;
using posix::ErrorFromErrnoForPath;

// The expected numbers are written as literals, so a wrong value in a named constant would show up
// here. Several errno values share one number, such as EACCES and EPERM, so the mapping cannot be
// reversed.
TEST(ErrnoMapTest, Table) {
  EXPECT_EQ(ErrorFromErrno(0), kOk);
  EXPECT_EQ(ErrorFromErrno(ENOENT), 2u);
  EXPECT_EQ(ErrorFromErrno(EACCES), 5u);
  EXPECT_EQ(ErrorFromErrno(EPERM), 5u);
  EXPECT_EQ(ErrorFromErrno(EEXIST), 80u);
  EXPECT_EQ(ErrorFromErrno(ENOSPC), 112u);
  EXPECT_EQ(ErrorFromErrno(EMFILE), 4u);
  EXPECT_EQ(ErrorFromErrno(ENAMETOOLONG), 206u);
  EXPECT_EQ(ErrorFromErrno(ENOTEMPTY), 145u);
  EXPECT_EQ(ErrorFromErrno(ENOTDIR), 3u);
  EXPECT_EQ(ErrorFromErrno(EIO), 31u);
  EXPECT_EQ(ErrorFromErrno(EXDEV), 31u);
  // The few additions: a directory opened as a file, a read-only file
  // system, a bad descriptor, a held lock.
  EXPECT_EQ(ErrorFromErrno(EISDIR), 5u);
  EXPECT_EQ(ErrorFromErrno(EROFS), 5u);
  EXPECT_EQ(ErrorFromErrno(EBADF), 6u);
  EXPECT_EQ(ErrorFromErrno(EWOULDBLOCK), 32u);
}

// ENOENT alone does not say which part of the path is missing. The result is 2 when the parent
// directory exists and 3 when it does not.
TEST(ErrnoMapTest, MissingDirectoryOfThePathIsPathNotFound) {
  wftest::ScratchDir dir;
  EXPECT_EQ(ErrorFromErrnoForPath(ENOENT, (dir / "missing.txt").c_str()), 2u);
  EXPECT_EQ(ErrorFromErrnoForPath(ENOENT, (dir / "missing/file.txt").c_str()), 3u);
  EXPECT_EQ(ErrorFromErrnoForPath(ENOENT, (dir / "missing/deeper/file.txt").c_str()), 3u);
  // A trailing slash does not make "missing" a parent: the directory that has to exist is still
  // the scratch directory.
  EXPECT_EQ(ErrorFromErrnoForPath(ENOENT, (dir / "missing/").c_str()), 2u);
  EXPECT_EQ(ErrorFromErrnoForPath(ENOENT, "relative-missing-file"), 2u);
  EXPECT_EQ(ErrorFromErrnoForPath(ENOENT, "/no-such-dir-wfimap4/x"), 3u);
  EXPECT_EQ(ErrorFromErrnoForPath(ENOENT, ""), 3u);
  // The path refines ENOENT; EACCES keeps its plain mapping even though the directory is missing
  // here.
  EXPECT_EQ(ErrorFromErrnoForPath(EACCES, (dir / "missing/file.txt").c_str()), 5u);
  ASSERT_EQ(wftest::WriteWholeFile(dir / "file", "x"), kOk);
  // The parent exists but is a plain file, which counts as a missing directory.
  EXPECT_EQ(ErrorFromErrnoForPath(ENOENT, (dir / "file/x").c_str()), 3u);
}

}  // namespace

#endif  // !_WIN32
