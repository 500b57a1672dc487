// platform/file.h on both backends: the same calls, the same Win32 numbers.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform_test_util.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace platform;
using wftest::ReadWholeFile;
using wftest::ScratchDir;
using wftest::WriteWholeFile;

// Fixes the attribute to Normal, so a test varies access, disposition and share alone. Tests that
// need another attribute or a null path call File::Open directly: a std::string cannot stand for a
// null path.
ErrorCode OpenFile(const std::string& path, FileAccess access, FileDisposition disposition,
                   FileShare share, File& out) {
  return File::Open(path.c_str(), access, disposition, share, FileAttribute::Normal, out);
}

// No test creates no-such-dir, so the parent of this path is missing, not just its last component.
// That difference is what separates kErrorPathNotFound from kErrorFileNotFound throughout these
// tests.
std::string MissingDirPath(const ScratchDir& dir) {
  return JoinPath(dir / "no-such-dir", "file.txt");
}

// ---- dispositions and their errors ----

TEST(FileOpen, OpenExistingMissingFileIsFileNotFound) {
  ScratchDir dir;
  File f;
  // The scratch directory exists and just the last component is missing, hence the file error and
  // not the path error.
  EXPECT_EQ(OpenFile(dir / "missing.txt", FileAccess::Read, FileDisposition::OpenExisting,
                     FileShare::All, f),
            kErrorFileNotFound);
  EXPECT_FALSE(f.IsOpen());
}

TEST(FileOpen, MissingDirectoryIsPathNotFound) {
  ScratchDir dir;
  File f;
  // CreateNew, CreateAlways and OpenAlways may create a file, but not the directory above it, so
  // they fail just as OpenExisting does.
  for (FileDisposition d : {FileDisposition::OpenExisting, FileDisposition::CreateNew,
                            FileDisposition::CreateAlways, FileDisposition::OpenAlways}) {
    EXPECT_EQ(OpenFile(MissingDirPath(dir), FileAccess::ReadWrite, d, FileShare::All, f),
              kErrorPathNotFound)
        << static_cast<int>(d);
  }
  // A file where a directory of the path should be.
  ASSERT_EQ(WriteWholeFile(dir / "plain", "x"), kOk);
  // POSIX reports this case with ENOTDIR rather than ENOENT; callers must still see the same code
  // as for a missing directory.
  EXPECT_EQ(OpenFile(JoinPath(dir / "plain", "inner.txt"), FileAccess::Read,
                     FileDisposition::OpenExisting, FileShare::All, f),
            kErrorPathNotFound);
}

TEST(FileOpen, EmptyAndNullPaths) {
  File f;
  // Empty and null are told apart: an empty path is a path that leads nowhere, a null one is a
  // wrong argument.
  EXPECT_EQ(File::Open("", FileAccess::Read, FileDisposition::OpenExisting, FileShare::All,
                       FileAttribute::Normal, f),
            kErrorPathNotFound);
  EXPECT_EQ(File::Open(nullptr, FileAccess::Read, FileDisposition::OpenExisting, FileShare::All,
                       FileAttribute::Normal, f),
            kErrorInvalidParameter);
}

TEST(FileOpen, CreateNewOnExistingIsFileExists) {
  ScratchDir dir;
  std::string path = dir / "a.txt";
  File f;
  ASSERT_EQ(OpenFile(path, FileAccess::Write, FileDisposition::CreateNew, FileShare::All, f), kOk);
  ASSERT_EQ(f.Write("abc", 3), kOk);
  // Closed before the second open, so that the refusal below can come from the existing name alone
  // and not from an open file.
  f.Close();
  File g;
  EXPECT_EQ(OpenFile(path, FileAccess::Write, FileDisposition::CreateNew, FileShare::All, g),
            kErrorFileExists);
  EXPECT_FALSE(g.IsOpen());
  // The refused CreateNew must not have emptied or replaced the file it found.
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

TEST(FileOpen, CreateAlwaysCreatesAndTruncates) {
  ScratchDir dir;
  std::string path = dir / "a.txt";
  File f;
  ASSERT_EQ(OpenFile(path, FileAccess::Write, FileDisposition::CreateAlways, FileShare::All, f),
            kOk);
  ASSERT_EQ(f.Write("hello", 5), kOk);
  f.Close();
  EXPECT_EQ(ReadWholeFile(path), "hello");
  ASSERT_EQ(OpenFile(path, FileAccess::ReadWrite, FileDisposition::CreateAlways, FileShare::All, f),
            kOk);
  // Starts at 99 so that a Size call that returned kOk without storing a result would fail the
  // next check.
  uint64_t size = 99;
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 0u);
  f.Close();
  // Read-only access with CreateAlways still empties the file, as on Windows.
  ASSERT_EQ(WriteWholeFile(path, "again"), kOk);
  // POSIX leaves O_TRUNC together with O_RDONLY unspecified, so a backend there cannot get this
  // result from those two flags alone.
  ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::CreateAlways, FileShare::All, f),
            kOk);
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 0u);
}

TEST(FileOpen, OpenAlwaysCreatesOrKeeps) {
  ScratchDir dir;
  std::string path = dir / "a.txt";
  File f;
  ASSERT_EQ(OpenFile(path, FileAccess::Write, FileDisposition::OpenAlways, FileShare::All, f), kOk);
  ASSERT_EQ(f.Write("keep", 4), kOk);
  f.Close();
  // The same call that created the file now has to find it and keep its four bytes; CreateAlways
  // would give size 0 here.
  ASSERT_EQ(OpenFile(path, FileAccess::ReadWrite, FileDisposition::OpenAlways, FileShare::All, f),
            kOk);
  uint64_t size = 0;
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 4u);
  // Opened at the start, not appending.
  uint64_t pos = 99;
  EXPECT_EQ(f.Tell(pos), kOk);
  EXPECT_EQ(pos, 0u);
}

TEST(FileOpen, TruncateExisting) {
  ScratchDir dir;
  std::string path = dir / "a.txt";
  File f;
  // TruncateExisting does not create: the open fails on the missing file, and the check after it
  // makes sure that no empty file was left behind by the attempt.
  EXPECT_EQ(OpenFile(path, FileAccess::Write, FileDisposition::TruncateExisting, FileShare::All, f),
            kErrorFileNotFound);
  EXPECT_FALSE(FileExists(path.c_str()));
  ASSERT_EQ(WriteWholeFile(path, "data"), kOk);
  ASSERT_EQ(OpenFile(path, FileAccess::Write, FileDisposition::TruncateExisting, FileShare::All, f),
            kOk);
  f.Close();
  EXPECT_EQ(ReadWholeFile(path), "");
  // Truncation needs write access.
  ASSERT_EQ(WriteWholeFile(path, "data"), kOk);
  // The access check has to come before the truncation. If the file were emptied first and the
  // open refused afterwards, the error would be right but the data gone.
  EXPECT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::TruncateExisting, FileShare::All, f),
            kErrorInvalidParameter);
  EXPECT_EQ(ReadWholeFile(path), "data");
}

TEST(FileOpen, DirectoryIsAccessDenied) {
  ScratchDir dir;
  File f;
  // On POSIX a plain open(2) of a directory for reading succeeds, so the read case needs its own
  // check in a backend; the write case is refused by the system itself.
  EXPECT_EQ(OpenFile(dir.path(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::All, f),
            kErrorAccessDenied);
  EXPECT_EQ(OpenFile(dir.path(), FileAccess::Write, FileDisposition::OpenAlways, FileShare::All, f),
            kErrorAccessDenied);
  EXPECT_FALSE(f.IsOpen());
}

TEST(FileOpen, TemporaryAttributeOpensNormally) {
  ScratchDir dir;
  std::string path = dir / "t.tmp";
  File f;
  // Opened without the helper because the attribute differs. The attribute does not mean delete on
  // close: the content is still there after Close.
  ASSERT_EQ(File::Open(path.c_str(), FileAccess::ReadWrite, FileDisposition::CreateNew,
                       FileShare::None, FileAttribute::Temporary, f),
            kOk);
  EXPECT_EQ(f.Write("temp", 4), kOk);
  f.Close();
  EXPECT_EQ(ReadWholeFile(path), "temp");
}

// ---- read / write / seek / size / truncate ----

TEST(FileIo, ReadWriteSeekTellSize) {
  ScratchDir dir;
  std::string path = dir / "io.bin";
  File f;
  ASSERT_EQ(OpenFile(path, FileAccess::ReadWrite, FileDisposition::CreateNew, FileShare::None, f),
            kOk);
  ASSERT_EQ(f.Write("hello world", 11), kOk);
  uint64_t pos = 0, size = 0;
  EXPECT_EQ(f.Tell(pos), kOk);
  EXPECT_EQ(pos, 11u);
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 11u);

  // The optional third argument receives the new absolute position, whatever origin the offset was
  // counted from.
  EXPECT_EQ(f.Seek(6, SeekOrigin::Begin, &pos), kOk);
  EXPECT_EQ(pos, 6u);
  char buffer[32] = {};
  uint32_t got = 0;
  // Asks for 32 bytes with 5 left from position 6 to the end at 11. A short read is kOk, so
  // callers must go by got and not by the return code.
  EXPECT_EQ(f.Read(buffer, sizeof buffer, got), kOk);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(std::string(buffer, got), "world");
  // End of file: kOk with nothing read.
  EXPECT_EQ(f.Read(buffer, sizeof buffer, got), kOk);
  EXPECT_EQ(got, 0u);

  // Five back from the end at 11 is 6, two back from there is 4, and three bytes from 4 are "o w".
  // The second seek shows that Current counts from where the first one stopped.
  EXPECT_EQ(f.Seek(-5, SeekOrigin::End, &pos), kOk);
  EXPECT_EQ(pos, 6u);
  EXPECT_EQ(f.Seek(-2, SeekOrigin::Current, &pos), kOk);
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(f.Read(buffer, 3, got), kOk);
  EXPECT_EQ(std::string(buffer, got), "o w");

  // Overwrite in the middle.
  EXPECT_EQ(f.Seek(0, SeekOrigin::Begin), kOk);
  // A write in the middle replaces bytes and does not insert or cut: one byte goes in and the
  // other ten stay.
  EXPECT_EQ(f.Write("J", 1), kOk);
  EXPECT_EQ(f.Flush(), kOk);
  f.Close();
  EXPECT_EQ(ReadWholeFile(path), "Jello world");

  uint64_t by_path = 0;
  // Asked by path after the Close, so this size comes from the file system and not from the open
  // file.
  EXPECT_EQ(FileSizeOf(path.c_str(), by_path), kOk);
  EXPECT_EQ(by_path, 11u);
}

TEST(FileIo, ZeroLengthCalls) {
  ScratchDir dir;
  File f;
  ASSERT_EQ(OpenFile(dir / "z", FileAccess::ReadWrite, FileDisposition::CreateNew, FileShare::All, f),
            kOk);
  uint32_t got = 7;
  // A null buffer is accepted when the length is zero. The read must also store 0 in got, which
  // starts at 7 to show it.
  EXPECT_EQ(f.Write(nullptr, 0), kOk);
  EXPECT_EQ(f.Read(nullptr, 0, got), kOk);
  EXPECT_EQ(got, 0u);
}

TEST(FileIo, LargeWriteAndReadBack) {
  ScratchDir dir;
  std::string data(300000, '\0');
  // Since 7 is odd, i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern slowly so that
  // neighbouring blocks differ. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 after the cut
  // to a char. A block written twice or out of order can thus show up in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  ASSERT_EQ(WriteWholeFile(dir / "big", data), kOk);
  EXPECT_EQ(ReadWholeFile(dir / "big"), data);
}

TEST(FileIo, SeekBeforeStartIsNegativeSeekAndPastEndIsAllowed) {
  ScratchDir dir;
  File f;
  ASSERT_EQ(OpenFile(dir / "s", FileAccess::ReadWrite, FileDisposition::CreateNew, FileShare::All, f),
            kOk);
  ASSERT_EQ(f.Write("abc", 3), kOk);
  // Both seeks would land before the first byte, the second at 3 - 10 = -7. They are refused, not
  // clamped to 0.
  EXPECT_EQ(f.Seek(-1, SeekOrigin::Begin), kErrorNegativeSeek);
  EXPECT_EQ(f.Seek(-10, SeekOrigin::End), kErrorNegativeSeek);
  uint64_t pos = 0;
  EXPECT_EQ(f.Tell(pos), kOk);
  EXPECT_EQ(pos, 3u);  // a failed seek leaves the position
  EXPECT_EQ(f.Seek(10, SeekOrigin::End, &pos), kOk);
  EXPECT_EQ(pos, 13u);
  uint64_t size = 0;
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 3u);  // seeking alone does not grow the file
  // One byte written at position 13 makes the size 14, so it is the write and not the seek that
  // extends the file.
  EXPECT_EQ(f.Write("z", 1), kOk);
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 14u);
  f.Close();
  std::string content = ReadWholeFile(dir / "s");
  // The gap between the old end at 3 and the write at 13 reads back as ten zero bytes.
  EXPECT_EQ(content, std::string("abc") + std::string(10, '\0') + "z");
}

TEST(FileIo, TruncateEndsFileAtPosition) {
  ScratchDir dir;
  std::string path = dir / "t";
  File f;
  ASSERT_EQ(OpenFile(path, FileAccess::ReadWrite, FileDisposition::CreateNew, FileShare::All, f),
            kOk);
  ASSERT_EQ(f.Write("0123456789", 10), kOk);
  ASSERT_EQ(f.Seek(4, SeekOrigin::Begin), kOk);
  // Truncate takes no length: the current position is the new end, so the seek before it decides
  // what is kept. The position itself stays where it was.
  EXPECT_EQ(f.Truncate(), kOk);
  uint64_t size = 0, pos = 0;
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(f.Tell(pos), kOk);
  EXPECT_EQ(pos, 4u);
  // Past the end: the file grows to the position.
  ASSERT_EQ(f.Seek(100, SeekOrigin::Begin), kOk);
  EXPECT_EQ(f.Truncate(), kOk);
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 100u);
  // Without this seek the position would still be 100 and the next Truncate would change nothing.
  ASSERT_EQ(f.Seek(0, SeekOrigin::Begin), kOk);
  EXPECT_EQ(f.Truncate(), kOk);
  f.Close();
  EXPECT_EQ(ReadWholeFile(path), "");
}

TEST(FileIo, WrongAccessIsAccessDenied) {
  ScratchDir dir;
  std::string path = dir / "a";
  ASSERT_EQ(WriteWholeFile(path, "abc"), kOk);
  File reader;
  ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::All, reader),
            kOk);
  EXPECT_EQ(reader.Write("x", 1), kErrorAccessDenied);
  // Just the failure is required here, not a particular error number, so the backends may differ
  // in the code they give.
  EXPECT_NE(reader.Truncate(), kOk);
  File writer;
  ASSERT_EQ(OpenFile(path, FileAccess::Write, FileDisposition::OpenExisting, FileShare::All, writer),
            kOk);
  char buffer[4];
  uint32_t got = 9;
  // On failure got must be set to 0 and not left at 9, so that a caller who uses the count without
  // looking at the code takes no stale bytes.
  EXPECT_EQ(writer.Read(buffer, sizeof buffer, got), kErrorAccessDenied);
  EXPECT_EQ(got, 0u);
  reader.Close();
  writer.Close();
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

TEST(FileIo, ClosedFileIsInvalidHandle) {
  File f;
  EXPECT_FALSE(f.IsOpen());
  char buffer[4];
  uint32_t got = 0;
  uint64_t value = 0;
  // A default-constructed File holds no handle. Each operation has to notice that and report it as
  // an ordinary error code.
  EXPECT_EQ(f.Read(buffer, sizeof buffer, got), kErrorInvalidHandle);
  EXPECT_EQ(f.Write("x", 1), kErrorInvalidHandle);
  EXPECT_EQ(f.Seek(0, SeekOrigin::Begin), kErrorInvalidHandle);
  EXPECT_EQ(f.Tell(value), kErrorInvalidHandle);
  EXPECT_EQ(f.Size(value), kErrorInvalidHandle);
  EXPECT_EQ(f.Truncate(), kErrorInvalidHandle);
  EXPECT_EQ(f.Flush(), kErrorInvalidHandle);
  f.Close();  // harmless
}

TEST(FileIo, MoveTransfersOwnership) {
  ScratchDir dir;
  std::string path = dir / "m";
  File a;
  ASSERT_EQ(OpenFile(path, FileAccess::ReadWrite, FileDisposition::CreateNew, FileShare::None, a),
            kOk);
  // Remembered to show that the move hands over this very handle. A move that opened the file a
  // second time would run into the unshared open it was copying.
  intptr_t native = a.native();
  File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(b.IsOpen());
  EXPECT_EQ(b.native(), native);
  File c;
  c = std::move(b);
  // A moved-from File is closed, so its destructor has nothing to release and the handle has one
  // owner at a time.
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EQ(c.Write("moved", 5), kOk);
  // The moved-to object still holds the unshared open.
  File other;
  EXPECT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::All, other),
            kErrorSharingViolation);
  // Assigning an empty File releases the handle that c held. The unshared open has to end before
  // the file is read back by name.
  c = File();
  EXPECT_EQ(ReadWholeFile(path), "moved");
}

// ---- sharing ----

TEST(FileShareMode, UnsharedOpenExcludesEveryOtherOpen) {
  ScratchDir dir;
  std::string path = dir / "held.log";
  ASSERT_EQ(WriteWholeFile(path, "original"), kOk);
  File holder;
  ASSERT_EQ(OpenFile(path, FileAccess::ReadWrite, FileDisposition::OpenExisting, FileShare::None,
                     holder),
            kOk);
  // Six combinations of share and access, all refused: the mode of the holder decides, and a
  // second open cannot get in by offering to share or by asking just to read.
  for (FileShare share : {FileShare::None, FileShare::All}) {
    for (FileAccess access : {FileAccess::Read, FileAccess::Write, FileAccess::ReadWrite}) {
      File second;
      EXPECT_EQ(OpenFile(path, access, FileDisposition::OpenExisting, share, second),
                kErrorSharingViolation)
          << static_cast<int>(share) << "/" << static_cast<int>(access);
      EXPECT_FALSE(second.IsOpen());
    }
  }
  // A refused truncating open leaves the data alone.
  File second;
  // The share check has to come before the truncation. A POSIX backend that passed O_TRUNC to
  // open(2) would empty the file before it could look at the lock.
  EXPECT_EQ(OpenFile(path, FileAccess::Write, FileDisposition::CreateAlways, FileShare::None, second),
            kErrorSharingViolation);
  EXPECT_EQ(OpenFile(path, FileAccess::Write, FileDisposition::TruncateExisting, FileShare::All,
                     second),
            kErrorSharingViolation);
  uint64_t size = 0;
  // Asked through the holder, whose open is still valid; 8 is the length of "original".
  EXPECT_EQ(holder.Size(size), kOk);
  EXPECT_EQ(size, 8u);

  holder.Close();
  EXPECT_EQ(ReadWholeFile(path), "original");
  // An unshared open succeeds now, which also shows that none of the refused attempts above left a
  // lock behind.
  EXPECT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, second),
            kOk);
}

TEST(FileShareMode, UnsharedOpenFailsWhileASharedOneLives) {
  ScratchDir dir;
  std::string path = dir / "shared";
  ASSERT_EQ(WriteWholeFile(path, "x"), kOk);
  File a, b, c;
  ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::All, a), kOk);
  EXPECT_EQ(OpenFile(path, FileAccess::ReadWrite, FileDisposition::OpenExisting, FileShare::All, b),
            kOk);
  // The exclusion works in both directions: an open that wants the file for itself is refused
  // while others have it, even though those others agreed to share.
  EXPECT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, c),
            kErrorSharingViolation);
  a.Close();
  // Closing one of the two shared opens is not enough. The unshared open has to wait for the last
  // one, b, to go.
  EXPECT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, c),
            kErrorSharingViolation);
  b.Close();
  EXPECT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, c), kOk);
}

// The component's log writer opens its file without sharing, appends and
// closes; while someone else holds the file it must fail cleanly.
TEST(FileShareMode, LogWriterFailsCleanlyWhileFileIsHeld) {
  ScratchDir dir;
  std::string path = dir / "imap.log";
  // Opens, appends and closes in one call: log goes out of scope on every return path, which
  // releases the file for the next call. The code of the first step that fails is passed on.
  auto append_line = [&](const char* line) -> ErrorCode {
    File log;
    ErrorCode code =
        OpenFile(path, FileAccess::Write, FileDisposition::OpenAlways, FileShare::None, log);
    if (code != kOk) return code;
    // OpenAlways leaves the position at the start, so without this seek "two" would overwrite
    // "one".
    code = log.Seek(0, SeekOrigin::End);
    if (code != kOk) return code;
    return log.Write(line, static_cast<uint32_t>(std::string(line).size()));
  };
  ASSERT_EQ(append_line("one\n"), kOk);
  {
    File holder;
    ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, holder),
              kOk);
    // The failure happens at the open, before anything is written, so the line is dropped whole
    // and the file keeps its content. The holder closes at the end of its block and the next
    // append works again.
    EXPECT_EQ(append_line("lost\n"), kErrorSharingViolation);
  }
  EXPECT_EQ(append_line("two\n"), kOk);
  EXPECT_EQ(ReadWholeFile(path), "one\ntwo\n");
}

#ifndef _WIN32
// The lock binds other processes too (another instance of the component
// holding the same log file).
TEST(FileShareMode, UnsharedOpenExcludesAnotherProcess) {
  ScratchDir dir;
  std::string path = dir / "cross.log";
  ASSERT_EQ(WriteWholeFile(path, "x"), kOk);
  // Tries the open in a forked child and returns its error code through the exit status; -1 means
  // that the fork or the wait failed, which no expected code equals. An exit status carries eight
  // bits, so this works for codes below 256, such as the sharing violation, 32 in Win32.
  auto child_open = [&](FileShare share) -> int {
    pid_t pid = fork();
    if (pid == 0) {
      File f;
      ErrorCode code = OpenFile(path, FileAccess::Write, FileDisposition::OpenAlways, share, f);
      // _exit and not exit or return: the child must not run the parent's exit handlers or the
      // destructor of its copy of dir, and must not go on with the rest of the test.
      _exit(static_cast<int>(code));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  };
  {
    File holder;
    ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, holder),
              kOk);
    // The child has inherited a copy of the holder's descriptor through the fork. That copy must
    // not let its own new open pass.
    EXPECT_EQ(child_open(FileShare::None), static_cast<int>(kErrorSharingViolation));
    EXPECT_EQ(child_open(FileShare::All), static_cast<int>(kErrorSharingViolation));
  }
  EXPECT_EQ(child_open(FileShare::None), 0);
  {
    File holder;
    ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::All, holder),
              kOk);
    // A shared holder admits a shared open from the other process and still refuses an unshared
    // one, the same rules as within one process.
    EXPECT_EQ(child_open(FileShare::All), 0);
    EXPECT_EQ(child_open(FileShare::None), static_cast<int>(kErrorSharingViolation));
  }
}
#endif

// ---- delete ----

TEST(FileDeleteTest, DeletesAndReportsErrors) {
  ScratchDir dir;
  std::string path = dir / "d.txt";
  ASSERT_EQ(WriteWholeFile(path, "x"), kOk);
  EXPECT_TRUE(FileExists(path.c_str()));
  EXPECT_EQ(FileDelete(path.c_str()), kOk);
  EXPECT_FALSE(FileExists(path.c_str()));
  // Deleting twice is an error and not a silent success; a caller that does not mind a missing
  // file has to accept this code itself.
  EXPECT_EQ(FileDelete(path.c_str()), kErrorFileNotFound);
  EXPECT_EQ(FileDelete(MissingDirPath(dir).c_str()), kErrorPathNotFound);
  EXPECT_EQ(FileDelete(dir.path().c_str()), kErrorAccessDenied);  // a directory
  EXPECT_TRUE(DirectoryExists(dir.path().c_str()));
  EXPECT_EQ(FileDelete(nullptr), kErrorInvalidParameter);
}

TEST(FileDeleteTest, RespectsShareMode) {
  ScratchDir dir;
  std::string path = dir / "d.txt";
  ASSERT_EQ(WriteWholeFile(path, "x"), kOk);
  {
    File holder;
    ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, holder),
              kOk);
    // POSIX unlink pays no attention to locks, so a backend there has to test for the holder
    // before it removes the name.
    EXPECT_EQ(FileDelete(path.c_str()), kErrorSharingViolation);
  }
  EXPECT_TRUE(FileExists(path.c_str()));
  {
    // Shared opens allow deletion.
    File holder;
    ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::All, holder),
              kOk);
    EXPECT_EQ(FileDelete(path.c_str()), kOk);
  }
  // Checked after the holder has closed: on Windows the name of a deleted file can stay until the
  // last handle to it is gone.
  EXPECT_FALSE(FileExists(path.c_str()));
}

// ---- the component's own temporary files ----

TEST(FileCreateTemporary, CreatesANewUnsharedFileAndRefusesAnExistingOne) {
  ScratchDir dir;
  const std::string path = dir / "t.tmp";
  File file;
  // The helper is not used because CreateTemporary fixes the mode itself: a new file, writable and
  // unshared, as the next opens show.
  ASSERT_EQ(File::CreateTemporary(path.c_str(), file), kOk);
  ASSERT_EQ(file.Write("abc", 3), kOk);
  File other;
  EXPECT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::All, other),
            kErrorSharingViolation);
  // The existing name is reported here and not the sharing violation, although the file is also
  // held at this moment.
  EXPECT_EQ(File::CreateTemporary(path.c_str(), other), kErrorFileExists);
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(File::CreateTemporary(MissingDirPath(dir).c_str(), other), kErrorPathNotFound);
  EXPECT_EQ(File::CreateTemporary(nullptr, other), kErrorInvalidParameter);
  file.Close();
  // The file outlives its Close. Removing it is a separate step, through DeleteAndClose or
  // FileDelete.
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

TEST(FileDeleteAndClose, DeletesThroughTheOpenOrByName) {
  // The label in how goes into the failure trace. The access field matters just for rows with
  // temporary false, since CreateTemporary takes no access argument.
  struct Row {
    const char* how;
    bool temporary;  // made by CreateTemporary (delete access) or opened by Open
    FileAccess access;
  };
  const Row rows[] = {
      {"CreateTemporary", true, FileAccess::ReadWrite},
      {"Open ReadWriteDelete", false, FileAccess::ReadWriteDelete},
      {"Open ReadWrite (no delete access)", false, FileAccess::ReadWrite},
      {"Open Read", false, FileAccess::Read},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    ScratchDir dir;
    const std::string path = dir / "d.tmp";
    File file;
    if (row.temporary) {
      ASSERT_EQ(File::CreateTemporary(path.c_str(), file), kOk);
    } else {
      ASSERT_EQ(WriteWholeFile(path, "x"), kOk);
      ASSERT_EQ(OpenFile(path, row.access, FileDisposition::OpenExisting, FileShare::None, file),
                kOk);
    }
    // The path is passed along for opens that lack delete access, as in the last two rows. All
    // four rows must end alike: kOk, the object closed and the name gone.
    EXPECT_EQ(file.DeleteAndClose(path.c_str()), kOk);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(FileExists(path.c_str()));
    // The name is free again at once.
    File again;
    // CreateTemporary refuses an existing name, so its success proves that the name is really free
    // and not just waiting for a last handle to close.
    EXPECT_EQ(File::CreateTemporary(path.c_str(), again), kOk);
  }
  File closed;
  // Without an open file the call fails on the handle; it does not fall back to deleting by the
  // given name.
  EXPECT_EQ(closed.DeleteAndClose("x"), kErrorInvalidHandle);
}

TEST(FileReadAt, ReadsAtTheOffsetWhateverThePosition) {
  ScratchDir dir;
  const std::string path = dir / "r.txt";
  ASSERT_EQ(WriteWholeFile(path, "0123456789"), kOk);
  File file;
  ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, file),
            kOk);
  struct Row {
    uint64_t offset;
    uint32_t len;
    const char* expected;
  };
  // The second row asks for 10 bytes with 3 left and gets "789". Offsets at the end (10) and far
  // beyond it (99) are no errors: kOk with nothing read.
  const Row rows[] = {{0, 4, "0123"}, {7, 10, "789"}, {3, 1, "3"}, {10, 4, ""}, {99, 4, ""}};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    // Puts the position at 5 in each round, so a ReadAt that read from the position would give
    // "5678" in the first row instead of "0123". Where the position stands after the call is not
    // checked, so code should not count on it.
    ASSERT_EQ(file.Seek(5, SeekOrigin::Begin), kOk);
    char buffer[16] = {};
    uint32_t got = 99;
    EXPECT_EQ(file.ReadAt(rows[i].offset, buffer, rows[i].len, got), kOk) << i;
    EXPECT_EQ(std::string(buffer, got), rows[i].expected) << i;
  }
  uint32_t got = 99;
  char byte;
  EXPECT_EQ(file.ReadAt(0, &byte, 0, got), kOk);
  EXPECT_EQ(got, 0u);
  // A null buffer is an error as soon as the length is not zero.
  EXPECT_EQ(file.ReadAt(0, nullptr, 1, got), kErrorInvalidParameter);
  file.Close();
  EXPECT_EQ(file.ReadAt(0, &byte, 1, got), kErrorInvalidHandle);
}

// ---- copy ----

TEST(FileCopyTest, CopiesWithAndWithoutOverwrite) {
  ScratchDir dir;
  std::string src = dir / "src.txt", dst = dir / "dst.txt";
  // The distinct first and last bytes make a copy that loses or shifts either end visible among
  // the equal ones.
  std::string data(200000, 'q');
  data[0] = 'A';
  data[data.size() - 1] = 'Z';
  ASSERT_EQ(WriteWholeFile(src, data), kOk);
  EXPECT_EQ(FileCopy(src.c_str(), dst.c_str(), false), kOk);
  EXPECT_EQ(ReadWholeFile(dst), data);

  // The source is now shorter than the old copy. Overwriting must therefore also cut the
  // destination from 200000 bytes to 5, not just write over its beginning.
  ASSERT_EQ(WriteWholeFile(src, "short"), kOk);
  EXPECT_EQ(FileCopy(src.c_str(), dst.c_str(), false), kErrorFileExists);
  EXPECT_EQ(ReadWholeFile(dst), data);  // untouched
  EXPECT_EQ(FileCopy(src.c_str(), dst.c_str(), true), kOk);
  EXPECT_EQ(ReadWholeFile(dst), "short");
  EXPECT_EQ(ReadWholeFile(src), "short");
}

TEST(FileCopyTest, Errors) {
  ScratchDir dir;
  std::string src = dir / "src.txt";
  ASSERT_EQ(WriteWholeFile(src, "abc"), kOk);
  // The source has to be opened before the destination is created, or a failed copy would leave an
  // empty "x" behind; the FileExists check below looks for that.
  EXPECT_EQ(FileCopy((dir / "missing").c_str(), (dir / "x").c_str(), true), kErrorFileNotFound);
  EXPECT_EQ(FileCopy(MissingDirPath(dir).c_str(), (dir / "x").c_str(), true), kErrorPathNotFound);
  EXPECT_EQ(FileCopy(src.c_str(), MissingDirPath(dir).c_str(), true), kErrorPathNotFound);
  EXPECT_FALSE(FileExists((dir / "x").c_str()));
  // Onto itself.
  EXPECT_EQ(FileCopy(src.c_str(), src.c_str(), false), kErrorFileExists);
  // Opening the destination for overwriting would empty the source, so the copy onto itself has to
  // be refused before any truncation. The content check after it shows that it was.
  EXPECT_EQ(FileCopy(src.c_str(), src.c_str(), true), kErrorSharingViolation);
  EXPECT_EQ(ReadWholeFile(src), "abc");
  // A directory at either end.
  ASSERT_EQ(DirectoryCreate((dir / "sub").c_str()), kOk);
  // The overwrite flag covers files, not directories.
  EXPECT_EQ(FileCopy(src.c_str(), (dir / "sub").c_str(), true), kErrorAccessDenied);
  EXPECT_EQ(FileCopy((dir / "sub").c_str(), (dir / "y").c_str(), true), kErrorAccessDenied);
}

TEST(FileCopyTest, RespectsShareMode) {
  ScratchDir dir;
  std::string src = dir / "src.txt", dst = dir / "dst.txt";
  ASSERT_EQ(WriteWholeFile(src, "source"), kOk);
  ASSERT_EQ(WriteWholeFile(dst, "destination"), kOk);
  {
    File holder;
    ASSERT_EQ(OpenFile(src, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, holder),
              kOk);
    EXPECT_EQ(FileCopy(src.c_str(), dst.c_str(), true), kErrorSharingViolation);
  }
  {
    File holder;
    ASSERT_EQ(OpenFile(dst, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, holder),
              kOk);
    // Permission to overwrite does not override the holder of the destination. The check after
    // this block shows that neither refused copy had emptied it.
    EXPECT_EQ(FileCopy(src.c_str(), dst.c_str(), true), kErrorSharingViolation);
  }
  EXPECT_EQ(ReadWholeFile(dst), "destination");
  {
    // A shared open of the source does not stop a copy.
    File holder;
    ASSERT_EQ(OpenFile(src, FileAccess::Read, FileDisposition::OpenExisting, FileShare::All, holder),
              kOk);
    EXPECT_EQ(FileCopy(src.c_str(), dst.c_str(), true), kOk);
  }
  EXPECT_EQ(ReadWholeFile(dst), "source");
}

// ---- attributes, existence, sizes ----

TEST(FileAttributes, SetTemporaryAndNormal) {
  ScratchDir dir;
  std::string path = dir / "a.tmp";
  ASSERT_EQ(WriteWholeFile(path, "abc"), kOk);
  // Changing the attribute must leave the content alone, which is read back after each change.
  EXPECT_EQ(FileSetAttribute(path.c_str(), FileAttribute::Temporary), kOk);
  EXPECT_EQ(ReadWholeFile(path), "abc");
  EXPECT_EQ(FileSetAttribute(path.c_str(), FileAttribute::Normal), kOk);
  EXPECT_EQ(ReadWholeFile(path), "abc");
  EXPECT_EQ(FileSetAttribute((dir / "missing").c_str(), FileAttribute::Normal), kErrorFileNotFound);
  EXPECT_EQ(FileSetAttribute(MissingDirPath(dir).c_str(), FileAttribute::Normal), kErrorPathNotFound);
  // The attribute call does not open the file: a held file still takes it.
  File holder;
  ASSERT_EQ(OpenFile(path, FileAccess::Read, FileDisposition::OpenExisting, FileShare::None, holder),
            kOk);
  EXPECT_EQ(FileSetAttribute(path.c_str(), FileAttribute::Temporary), kOk);
}

TEST(FileAttributes, ExistsAndSizeOf) {
  ScratchDir dir;
  std::string path = dir / "f";
  EXPECT_FALSE(FileExists(path.c_str()));
  // FileExists returns a bool and has no error to report, so empty and null paths simply count as
  // not there.
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(nullptr));
  ASSERT_EQ(WriteWholeFile(path, "12345"), kOk);
  EXPECT_TRUE(FileExists(path.c_str()));
  EXPECT_FALSE(FileExists(dir.path().c_str()));  // a directory is no file
  EXPECT_FALSE(DirectoryExists(path.c_str()));
  uint64_t size = 0;
  EXPECT_EQ(FileSizeOf(path.c_str(), size), kOk);
  EXPECT_EQ(size, 5u);
  // FileSizeOf tells apart what FileExists folds into false: a missing file, a missing parent and
  // a directory each have their own code.
  EXPECT_EQ(FileSizeOf((dir / "missing").c_str(), size), kErrorFileNotFound);
  EXPECT_EQ(FileSizeOf(MissingDirPath(dir).c_str(), size), kErrorPathNotFound);
  EXPECT_EQ(FileSizeOf(dir.path().c_str(), size), kErrorAccessDenied);
}

// ---- directories ----

TEST(Directories, CreateRemoveAndErrors) {
  ScratchDir dir;
  std::string sub = dir / "sub";
  EXPECT_FALSE(DirectoryExists(sub.c_str()));
  EXPECT_EQ(DirectoryCreate(sub.c_str()), kOk);
  EXPECT_TRUE(DirectoryExists(sub.c_str()));
  // This is not the kErrorFileExists that CreateNew gives. A caller that accepts an existing
  // directory must compare with this code, and must also check the kind, because a plain file of
  // that name gives the same answer.
  EXPECT_EQ(DirectoryCreate(sub.c_str()), kErrorAlreadyExists);
  ASSERT_EQ(WriteWholeFile(dir / "file", "x"), kOk);
  EXPECT_EQ(DirectoryCreate((dir / "file").c_str()), kErrorAlreadyExists);
  // One level is created per call; missing parents are not made along the way.
  EXPECT_EQ(DirectoryCreate(JoinPath(dir / "nope", "deeper").c_str()), kErrorPathNotFound);

  ASSERT_EQ(WriteWholeFile(JoinPath(sub, "inner"), "x"), kOk);
  // Removal is not recursive: the caller has to empty the directory first, as the next line does.
  EXPECT_EQ(DirectoryRemove(sub.c_str()), kErrorDirNotEmpty);
  EXPECT_EQ(FileDelete(JoinPath(sub, "inner").c_str()), kOk);
  EXPECT_EQ(DirectoryRemove(sub.c_str()), kOk);
  EXPECT_FALSE(DirectoryExists(sub.c_str()));
  // A missing last component gives the file error even though a directory was asked for; the path
  // error is kept for a missing parent.
  EXPECT_EQ(DirectoryRemove(sub.c_str()), kErrorFileNotFound);
  EXPECT_EQ(DirectoryRemove(JoinPath(dir / "nope", "deeper").c_str()), kErrorPathNotFound);
  EXPECT_EQ(DirectoryRemove((dir / "file").c_str()), kErrorDirectory);
  EXPECT_TRUE(FileExists((dir / "file").c_str()));
}

TEST(Directories, ListGivesNamesWithoutDots) {
  ScratchDir dir;
  // Starts with an entry so that the list has to be replaced and not appended to; an empty
  // directory must leave it empty.
  std::vector<std::string> names{"x"};
  EXPECT_EQ(DirectoryList(dir.path().c_str(), names), kOk);
  EXPECT_TRUE(names.empty());

  ASSERT_EQ(WriteWholeFile(dir / "b.txt", "b"), kOk);
  ASSERT_EQ(WriteWholeFile(dir / "a.eml", "a"), kOk);
  ASSERT_EQ(DirectoryCreate((dir / "folder").c_str()), kOk);
  // The file lies one level down and must not appear in the list, which covers the directory's own
  // entries.
  ASSERT_EQ(WriteWholeFile(JoinPath(dir / "folder", "deep"), "d"), kOk);
  EXPECT_EQ(DirectoryList(dir.path().c_str(), names), kOk);
  // The order of a listing depends on the file system, so it is sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.eml", "b.txt", "folder"}));

  // With a trailing separator too.
  std::string with_sep = dir.path() + kPathSeparator;
  EXPECT_EQ(DirectoryList(with_sep.c_str(), names), kOk);
  EXPECT_EQ(names.size(), 3u);
}

TEST(Directories, ListErrors) {
  ScratchDir dir;
  std::vector<std::string> names{"stale"};
  // Unlike the other calls, listing reports a missing directory as a path error even when just the
  // last component is missing.
  EXPECT_EQ(DirectoryList((dir / "missing").c_str(), names), kErrorPathNotFound);
  // The list is cleared on failure too, so no stale names remain for a caller that goes on.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(DirectoryList(JoinPath(dir / "missing", "deeper").c_str(), names), kErrorPathNotFound);
  ASSERT_EQ(WriteWholeFile(dir / "file", "x"), kOk);
  // Windows says ERROR_DIRECTORY (267); Wine says ERROR_INVALID_NAME (123).
  EXPECT_NE(DirectoryList((dir / "file").c_str(), names), kOk);
#ifndef _WIN32
  EXPECT_EQ(DirectoryList((dir / "file").c_str(), names), kErrorDirectory);
#endif
}

// ---- paths ----

TEST(Paths, JoinPath) {
  std::string sep(1, kPathSeparator);
  EXPECT_EQ(JoinPath("dir", "name"), "dir" + sep + "name");
  // A separator already at the end is not doubled.
  EXPECT_EQ(JoinPath("dir" + sep, "name"), "dir" + sep + "name");
  // An empty directory adds no separator; with one, the relative name would turn into a path from
  // the root.
  EXPECT_EQ(JoinPath("", "name"), "name");
  EXPECT_EQ(JoinPath(sep, "name"), sep + "name");
#ifdef _WIN32
  EXPECT_EQ(JoinPath("C:\\", "x"), "C:\\x");
  // On Windows a forward slash counts as a separator as well: it is kept as it is and no backslash
  // is added.
  EXPECT_EQ(JoinPath("dir/", "x"), "dir/x");
  EXPECT_EQ(kPathSeparator, '\\');
#else
  EXPECT_EQ(kPathSeparator, '/');
#endif
}

}  // namespace
