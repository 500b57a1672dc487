// The log file and the event log as a client sees them through COM: the
// exact bytes of a session's log, the DEBUG switch, the password never
// logged, and a log file that cannot be opened.
#include <gtest/gtest.h>

#include <string>

#include "com_test_config.h"
#include "com_test_support.h"
#include "log_file.h"
#include "support/fake_imap_server.h"

namespace comtest {
namespace {

using wftest::FakeImapServer;

// Holds a space, so the expected LOGIN line also shows the password sent in quotes.
constexpr char kPassword[] = "s3cret pass";

// Each test runs the same scripted session against a fake server and compares what the component
// wrote to log_. Header and SessionLines build the parts of the expected text that the tests
// share.
class LoggingTest : public testing::Test {
 protected:
  void SetUp() override {
    object_ = CreateMain();
    ASSERT_TRUE(object_);
    // The path is empty when no temporary name could be reserved.
    ASSERT_FALSE(log_.path().empty());
  }
  void UseLog(const std::string& path) {
    Bstr value(Widen(path));
    ASSERT_EQ(S_OK, object_->put_LogFile(value.get()));
  }
  // Greeting, LOGIN, NOOP: the session every test below logs.
  void RunSession(FakeImapServer& server) {
    // The script expects tag 100 for LOGIN and 101 for NOOP, so it needs an object that has not
    // yet sent a command.
    server.Send("* OK hello\r\n")
        .Expect(std::string("100 LOGIN \"user\" \"") + kPassword + "\"")
        .Send("100 OK logged in\r\n")
        .Expect("101 NOOP")
        .Send("101 OK\r\n")
        .HoldSilent(2000);
    // The server must be started first, because the connection needs its port.
    ASSERT_TRUE(server.Start()) << server.error();
    ASSERT_EQ(0, ConnectToLoopback(object_.get(), server.port()));
    long result = -1;
    Bstr user(L"user");
    Bstr password(Widen(kPassword));
    ASSERT_EQ(S_OK, object_->Login(user.get(), password.get(), &result));
    ASSERT_EQ(0, result);
    ASSERT_EQ(S_OK, object_->Noop(&result));
    ASSERT_EQ(0, result);
    // Waits for the script to finish, so a command that never reached the server fails here and
    // not only in the log comparison.
    EXPECT_TRUE(server.WaitDone(5000));
  }
  std::string Header() const {
    return "Wrenfold IMAP4 version " + Narrow(WF_EXPECTED_VERSION_TEXT) + "\r\n";
  }
  std::string SessionLines() const {
    return "Connecting to:\r\n127.0.0.1\r\nConnect returns 0, Getting response.\r\n"
           "Server response:\r\n* OK hello\r\n";
  }

  Ptr<IWFIMAP4> object_;
  TempLogFile log_;
};

TEST_F(LoggingTest, ANewFileGetsTheHeaderThenEveryLine) {
  UseLog(log_.path());
  FakeImapServer server;
  RunSession(server);
  // Without DEBUG the LOGIN command is logged only as its marker, while NOOP appears as it was
  // sent.
  EXPECT_EQ(Header() + SessionLines() + "--LOGIN--\r\n100 OK logged in\r\n101 NOOP\r\n101 OK\r\n",
            log_.Content());
}

TEST_F(LoggingTest, AnEmptiedFileGetsTheHeaderAgain) {
  // The file exists but has no content, which must be treated like a new one.
  log_.Write("");
  UseLog(log_.path());
  FakeImapServer server;
  RunSession(server);
  // Position 0 means that the log begins with the header.
  EXPECT_EQ(0u, log_.Content().find(Header()));
}

TEST_F(LoggingTest, OnlyAnExactDebugFirstLineTurnsFullCommandLoggingOn) {
  const struct {
    // The near misses differ by line ending, by case or by one trailing space.
    const char* first_line;
    bool debug;
  } rows[] = {{"DEBUG\r\n", true}, {"DEBUG\n", false}, {"debug\r\n", false}, {"DEBUG \r\n", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first_line);
    // A fresh object for every row starts its tags at 100 again and carries over no connection or
    // log setting.
    object_ = CreateMain();
    ASSERT_TRUE(object_);
    log_.Write(row.first_line);
    UseLog(log_.path());
    FakeImapServer server;
    RunSession(server);
    const std::string masked = "100 LOGIN \"user\" \"********\"\r\n";
    // A file that already has content gets no header, so its first line stays in place. For
    // "DEBUG\r\n" the masked LOGIN line follows the marker; for the other rows the server's reply
    // comes directly after it.
    const std::string expected = std::string(row.first_line) + SessionLines() + "--LOGIN--\r\n" +
                                 (row.debug ? masked : "") + "100 OK logged in\r\n101 NOOP\r\n101 OK\r\n";
    EXPECT_EQ(expected, log_.Content());
  }
}

TEST_F(LoggingTest, ThePasswordNeverReachesTheLog) {
  // Covers both modes: an empty file, which gets the header, and a DEBUG file, which logs the
  // whole command.
  for (const char* start : {"", "DEBUG\r\n"}) {
    SCOPED_TRACE(start);
    object_ = CreateMain();
    ASSERT_TRUE(object_);
    log_.Write(start);
    UseLog(log_.path());
    FakeImapServer server;
    RunSession(server);
    const std::string text = log_.Content();
    // Shows that the login was logged at all; an empty log would pass the next check without
    // proving anything.
    EXPECT_NE(std::string::npos, text.find("--LOGIN--"));
    // Searches for the first word only, so a password cut off at the space would be found as well.
    EXPECT_EQ(std::string::npos, text.find("s3cret")) << text;
  }
}

TEST_F(LoggingTest, AMissingDirectoryWithEventLoggingGivesTheOpenFailureEntry) {
  // The recorder must be in place before the connection attempt, whose log lines produce the
  // entries.
  EventLogRecorder events(object_.get());
  ASSERT_TRUE(events.attached());
  // No directory of this name has been created, so opening the file fails with Windows error 3,
  // path not found, the number in the expected text.
  const std::string path = log_.path() + ".missing\\wfimap4.log";
  UseLog(path);
  ASSERT_EQ(S_OK, object_->put_EventLogging(1));
  // 10061 is WSAECONNREFUSED: nothing listens on the port. The failed attempt is enough to make
  // the component write log lines.
  EXPECT_EQ(10061, ConnectToLoopback(object_.get(), UnusedLoopbackPort()));
  // The component must not create the file or its directory by itself.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(events.entries().empty());
  // Every engine line tried the file; each failure is one error entry.
  for (const EventLogEntry& entry : events.entries()) {
    EXPECT_EQ(0xC0001002u, entry.id);
    // 1 is EVENTLOG_ERROR_TYPE.
    EXPECT_EQ(1, entry.type);
    EXPECT_EQ("IMAP4 FileLog error#: 3\r\nError opening logfile.", entry.text);
    EXPECT_EQ(path, entry.data);
  }
}

TEST_F(LoggingTest, WithoutALogFileNothingIsReported) {
  EventLogRecorder events(object_.get());
  ASSERT_TRUE(events.attached());
  ASSERT_EQ(S_OK, object_->put_EventLogging(1));
  // The same failing connection as in the test above, but with no log file set there is no open to
  // fail and so no entry.
  EXPECT_EQ(10061, ConnectToLoopback(object_.get(), UnusedLoopbackPort()));
  EXPECT_TRUE(events.entries().empty());
}

}  // namespace
}  // namespace comtest
