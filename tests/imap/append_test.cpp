// APPEND: the command line's forms, and the message sent only after the
// server's invitation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/imap_client.h"
#include "support/fake_imap_server.h"

namespace {

using wftest::EngineTest;
using wftest::FakeImapServer;
using wftest::RecordedEvent;

const std::string kMessage = "Subject: hello\r\n\r\nbody\r\n";  // 24 bytes

struct AppendRow {
  const char* mailbox;
  const char* flags;
  const char* date;
  const char* line;  // after the tag
};

class AppendTest : public EngineTest {};

TEST_F(AppendTest, TheCommandLineForms) {
  const AppendRow rows[] = {
      {"INBOX", nullptr, nullptr, "APPEND INBOX {24}"},
      {"INBOX", "(\\Seen)", nullptr, "APPEND INBOX (\\Seen) {24}"},
      {"INBOX", "", nullptr, "APPEND INBOX  {24}"},  // an empty flags text still gets its space
      {"INBOX", nullptr, "", "APPEND INBOX {24}"},   // an empty date is not sent
      {"INBOX", nullptr, "\"04-Mar-2025 10:00:00 +0000\"", "APPEND INBOX \"04-Mar-2025 10:00:00 +0000\" {24}"},
      {"My Folder", "(\\Seen \\Flagged)", "\"04-Mar-2025 10:00:00 +0000\"",
       "APPEND \"My Folder\" (\\Seen \\Flagged) \"04-Mar-2025 10:00:00 +0000\" {24}"},
  };
  const size_t count = sizeof(rows) / sizeof(rows[0]);
  FakeImapServer server;
  server.Send("* OK\r\n");
  for (size_t i = 0; i < count; ++i) {
    const std::string tag = std::to_string(100 + i);
    server.Expect(tag + " " + rows[i].line)
        .Send("+ Ready for literal data\r\n")
        .Expect("Subject: hello")
        .Expect("")
        .Expect("body")
        .Expect("")  // the CRLF that ends the command after the message
        .Send(tag + " OK [APPENDUID 1 " + std::to_string(i + 1) + "] Append completed.\r\n");
  }
  server.HoldSilent();
  ConnectTo(server);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(ImapAppend(client_, rows[i].mailbox, rows[i].flags, rows[i].date, kMessage.c_str()), 0u)
        << "row " << i;
  }
  ImapDisconnect(client_);
  server.Stop();
  const std::vector<std::string> mismatches = server.mismatches();
  EXPECT_TRUE(mismatches.empty()) << mismatches[0];
}

TEST_F(AppendTest, FlagsAndA120CharacterMessage) {
  const std::string message = "Subject: x\r\n\r\n" + std::string(106, 'm');
  ASSERT_EQ(message.size(), 120u);
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 APPEND INBOX (\\Seen) {120}")
      .Send("+ go\r\n")
      .Expect("Subject: x")
      .Expect("")
      .Expect(std::string(106, 'm'))
      .Send("100 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapAppend(client_, "INBOX", "(\\Seen)", nullptr, message.c_str()), 0u);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(AppendTest, TheMessageWaitsForTheInvitation) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 APPEND INBOX {24}")
      .ExpectSilence(300)  // nothing of the message before the "+"
      .Send("* 3 EXISTS\r\n+ OK\r\n")
      .Expect("Subject: hello")
      .Expect("")
      .Expect("body")
      .Expect("")
      .Send("100 OK done\r\n")
      .HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapAppend(client_, "INBOX", nullptr, nullptr, kMessage.c_str()), 0u);
  EXPECT_EQ(events_.events(2), (std::vector<RecordedEvent>{{2, 0, 3}}));  // routed while waiting
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(AppendTest, ARefusalBeforeTheInvitationGives2AndTheMessageIsNeverSent) {
  // The message holds what would be a command if it reached the server
  // as commands.
  const std::string message = "Subject: x\r\n\r\n101 DELETE INBOX\r\n";
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 APPEND Nowhere {32}")
      .Send("100 NO [TRYCREATE] Mailbox doesn't exist: Nowhere\r\n")
      .Expect("101 NOOP")
      .Send("101 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapAppend(client_, "Nowhere", nullptr, nullptr, message.c_str()), 2u);
  ASSERT_NE(ImapGetLastErrorText(client_), nullptr);
  EXPECT_STREQ(ImapGetLastErrorText(client_), "100 NO [TRYCREATE] Mailbox doesn't exist: Nowhere");
  EXPECT_EQ(client_->busy.Get(), 0);
  EXPECT_EQ(ImapNoop(client_), 0u);  // still in step
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
  EXPECT_EQ(server.received_lines(), (std::vector<std::string>{"100 APPEND Nowhere {32}", "101 NOOP"}));
}

TEST_F(AppendTest, NoInvitationWithinTheTimeOutGives10060) {
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 APPEND INBOX {24}").ExpectSilence(1500).HoldSilent();
  ConnectTo(server);
  ImapSetTimeout(client_, 1);
  EXPECT_EQ(ImapAppend(client_, "INBOX", nullptr, nullptr, kMessage.c_str()), 10060u);
  EXPECT_EQ(client_->busy.Get(), 0);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(AppendTest, ALargeMessageGoesOutWhole) {
  std::string message = "Subject: big\r\n\r\n";
  while (message.size() < 3 * 1024 * 1024) message += std::string(76, 'x') + "\r\n";
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 APPEND INBOX {" + std::to_string(message.size()) + "}").Send("+ go\r\n");
  server.Expect("Subject: big").Expect("");
  for (size_t at = 16; at < message.size(); at += 78) server.Expect(std::string(76, 'x'));
  server.Expect("").Send("100 OK\r\n").HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapAppend(client_, "INBOX", nullptr, nullptr, message.c_str()), 0u);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

}  // namespace
