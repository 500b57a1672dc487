// The share lock of a closed file is free at once, even while another
// reference to the open file description lives on: here a forked child
// that keeps its inherited copy, as a child forked by another thread does
// until its exec.
#include "platform/file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/error.h"
#include "platform_test_util.h"

namespace {

using namespace platform;
using wftest::ScratchDir;

// A child that holds every descriptor of the parent until Release.
class ForkedHolder {
 public:
  ForkedHolder() {
    if (::pipe(pipe_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      char byte;
      ::close(pipe_[1]);
      while (::read(pipe_[0], &byte, 1) < 0) {
      }
      _exit(0);
    }
    ::close(pipe_[0]);
  }
  ~ForkedHolder() { Release(); }
  ForkedHolder(const ForkedHolder&) = delete;
  ForkedHolder& operator=(const ForkedHolder&) = delete;

  bool started() const { return pid_ > 0; }
  void Release() {
    if (pid_ <= 0) return;
    ::close(pipe_[1]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

ErrorCode OpenUnshared(const std::string& path, File& out) {
  return File::Open(path.c_str(), FileAccess::ReadWrite, FileDisposition::CreateAlways,
                    FileShare::None, FileAttribute::Normal, out);
}

TEST(FileLockRelease, ADeleteAfterTheCloseSucceedsWhileAChildHoldsACopy) {
  ScratchDir dir;
  const std::string path = dir / "in";
  File file;
  ASSERT_EQ(OpenUnshared(path, file), kOk);
  ForkedHolder holder;
  ASSERT_TRUE(holder.started());
  file.Close();
  EXPECT_EQ(FileDelete(path.c_str()), kOk);
  EXPECT_FALSE(FileExists(path.c_str()));
}

TEST(FileLockRelease, AnUnsharedOpenAfterTheCloseSucceedsWhileAChildHoldsACopy) {
  ScratchDir dir;
  const std::string path = dir / "out";
  File first;
  ASSERT_EQ(OpenUnshared(path, first), kOk);
  ForkedHolder holder;
  ASSERT_TRUE(holder.started());
  first.Close();
  File second;
  EXPECT_EQ(OpenUnshared(path, second), kOk);
}

TEST(FileLockRelease, AnOpenFileStaysExclusiveWhileAChildHoldsACopy) {
  ScratchDir dir;
  const std::string path = dir / "held";
  File file;
  ASSERT_EQ(OpenUnshared(path, file), kOk);
  ForkedHolder holder;
  ASSERT_TRUE(holder.started());
  EXPECT_EQ(FileDelete(path.c_str()), kErrorSharingViolation);
  holder.Release();
  EXPECT_EQ(FileDelete(path.c_str()), kErrorSharingViolation);
  file.Close();
  EXPECT_EQ(FileDelete(path.c_str()), kOk);
}

}  // namespace
#endif
