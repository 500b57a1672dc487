/*
 * Checks what WriteLog puts into the log file of a LogTarget, byte for byte. The fixture owns one
 * target and a file name of its own; a test sets the path, logs through the target's address as an
 * integer, and reads the whole file back. Without a path nothing is written, so SetLogFilePath
 * comes before the first text that should arrive. The file's state at the time of a call matters
 * too: a new or emptied file gets a header, and a first line of DEBUG switches the target's debug
 * flag on.
 */
#include "dispatch/write_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/log_target.h"
#include "platform/file.h"
#include "platform/temp_files.h"

namespace {

using wfdispatch::LogTarget;
using wfdispatch::WriteLog;

constexpr char kVersion[] = "5, 0, 1, 1";
// Uses the same version text that the fixture gives its target, so the header follows a change of
// kVersion.
const std::string kHeader = std::string("Wrenfold IMAP4 version ") + kVersion + "\r\n";

class WriteLogTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string directory;
    ASSERT_EQ(platform::kOk, platform::SystemTempDirectory(directory));
    // The empty unique file reserves the name for this test (tests run in
    // parallel); the log itself is a file beside it, which each test makes
    // or not as it needs.
    ASSERT_EQ(platform::kOk, platform::CreateUniqueTempFile(directory.c_str(), "WLT", reserved_));
    path_ = reserved_ + ".log";
  }
  // Some tests never create the log, so the results of the deletions are not checked.
  void TearDown() override {
    platform::FileDelete(path_.c_str());
    platform::FileDelete(reserved_.c_str());
  }

  intptr_t owner() { return reinterpret_cast<intptr_t>(&target_); }
  void Log(const char* text, int report = 0) { WriteLog(text, report, owner()); }

  bool Exists() const { return platform::FileExists(path_.c_str()); }
  // Binary mode keeps the CR and LF bytes as they are on disk. A file that cannot be opened reads
  // as an empty string.
  std::string Content() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Replaces the whole content; an empty string leaves an existing file of zero bytes.
  void Write(const std::string& content) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << content;
  }

  LogTarget target_{kVersion};
  std::string reserved_;
  std::string path_;
};

TEST_F(WriteLogTest, NothingWithoutAPathOrAText) {
  Log("no path yet");
  target_.SetLogFilePath(path_);
  // Empty and null texts must not even create the file with its header.
  Log("");
  Log(nullptr);
  EXPECT_FALSE(Exists());
  EXPECT_EQ(0, WriteLog("no owner", 1, 0));
}

TEST_F(WriteLogTest, NewFileGetsTheHeaderThenTheLines) {
  target_.SetLogFilePath(path_);
  // A text that ends in a line feed is written unchanged, and any other gets CRLF. A lone return
  // at the end does not count, so "\r" becomes "\r\r\n".
  const struct {
    const char* text;
    const char* written;
  } lines[] = {
      {"* OK ready", "* OK ready\r\n"},
      {"Error calling Status Callback!\r\n", "Error calling Status Callback!\r\n"},
      {"ends in a line feed\n", "ends in a line feed\n"},
      {"ends in a return\r", "ends in a return\r\r\n"},
  };
  // Grows with each line, so each comparison covers the whole file and would show a second header
  // or a lost earlier line.
  std::string expected = kHeader;
  for (const auto& line : lines) {
    Log(line.text);
    expected += line.written;
    EXPECT_EQ(expected, Content()) << line.text;
  }
}

TEST_F(WriteLogTest, ExistingFileIsAppendedWithoutHeaderAndAnEmptiedOneGetsItAgain) {
  Write("earlier\r\n");
  target_.SetLogFilePath(path_);
  Log("later");
  EXPECT_EQ("earlier\r\nlater\r\n", Content());
  Write("");
  Log("again");
  EXPECT_EQ(kHeader + "again\r\n", Content());
}

TEST_F(WriteLogTest, DebugFirstLineSwitchesDebugOnForGood) {
  Write("DEBUG\r\n");
  target_.SetLogFilePath(path_);
  // Setting the path does not read the file; the DEBUG line is noticed when the first text is
  // logged.
  EXPECT_FALSE(target_.debug());
  Log("first");
  EXPECT_TRUE(target_.debug());
  EXPECT_EQ("DEBUG\r\nfirst\r\n", Content());
  Write("no longer\r\n");
  Log("second");
  EXPECT_TRUE(target_.debug());
}

TEST_F(WriteLogTest, OnlyTheExactDebugLineCounts) {
  for (const char* start : {"DEBUG\n", "DEBUG", "debug\r\n", "DEBUGGING\r\n", "XDEBUG\r\n"}) {
    // A new target for each start, because a debug flag once set would stay on for the rest of the
    // loop.
    LogTarget target(kVersion);
    Write(start);
    target.SetLogFilePath(path_);
    WriteLog("line", 0, reinterpret_cast<intptr_t>(&target));
    EXPECT_FALSE(target.debug()) << start;
  }
}

TEST_F(WriteLogTest, FileHeldByAnotherWriterLosesTheText) {
  target_.SetLogFilePath(path_);
  Log("before");
  platform::File held;
  // Opened without sharing, so WriteLog cannot open the file until Close. The text logged
  // meanwhile is dropped, not kept for later.
  ASSERT_EQ(platform::kOk, platform::File::Open(path_.c_str(), platform::FileAccess::Read,
                                                platform::FileDisposition::OpenExisting,
                                                platform::FileShare::None,
                                                platform::FileAttribute::Normal, held));
  Log("while held", 1);
  held.Close();
  Log("after");
  EXPECT_EQ(kHeader + "before\r\nafter\r\n", Content());
}

TEST_F(WriteLogTest, MissingDirectoryMakesNoFileEvenWithEventLogging) {
  // Neither the ".d" directory nor "sub" exists, and WriteLog must not create them.
  const std::string missing =
      platform::JoinPath(platform::JoinPath(path_ + ".d", "sub"), "imap.log");
  target_.SetLogFilePath(missing);
  target_.set_event_logging(1);
  Log("lost", 1);
  EXPECT_FALSE(platform::FileExists(missing.c_str()));
  EXPECT_FALSE(platform::DirectoryExists(missing.c_str()));
}

TEST_F(WriteLogTest, ReportedTextsStillGoToTheFile) {
  target_.SetLogFilePath(path_);
  target_.set_event_logging(1);
  Log("Could not post message to thread.", 1);
  EXPECT_EQ(kHeader + "Could not post message to thread.\r\n", Content());
}

TEST_F(WriteLogTest, ConcurrentWritersNeverInterleaveWithinALine) {
  target_.SetLogFilePath(path_);
  std::vector<std::thread> writers;
  // Each text repeats one letter 300 times, so a line mixed from two writers equals none of the
  // four.
  const std::vector<std::string> texts = {std::string(300, 'a'), std::string(300, 'b'),
                                          std::string(300, 'c'), std::string(300, 'd')};
  for (const std::string& text : texts) {
    // The text is captured by value, giving each thread its own string; the target is shared
    // through this.
    writers.emplace_back([this, text] {
      for (int i = 0; i < 50; ++i) Log(text.c_str());
    });
  }
  // Meanwhile the path changes back and forth: a reader never sees a torn one.
  for (int i = 0; i < 200; ++i) target_.SetLogFilePath(i % 2 ? path_ : path_ + ".other");
  target_.SetLogFilePath(path_);
  for (std::thread& writer : writers) writer.join();
  // Deleted after the joins, when no writer is left to create it again.
  platform::FileDelete((path_ + ".other").c_str());

  std::istringstream lines(Content());
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    // getline removes the line feed but leaves the return, which must therefore end each line.
    ASSERT_EQ('\r', line.back());
    line.pop_back();
    // The header is accepted as the first line only; a second one further down would count as
    // torn. The last two characters cut from kHeader are its CRLF.
    if (seen++ == 0 && line == kHeader.substr(0, kHeader.size() - 2)) continue;
    bool known = false;
    for (const std::string& text : texts) known = known || line == text;
    EXPECT_TRUE(known) << "torn line of " << line.size() << " bytes";
  }
  // Without this an empty log would pass, since the loop would check nothing.
  EXPECT_GT(seen, 1);
}

}  // namespace
