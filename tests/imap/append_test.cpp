// APPEND: the command line's forms, the message sent only after the
// server's invitation, and the message's sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// The length is what the expected command lines announce as {24}: 14 for the subject line, 4 for
// the blank line's and its own line ends, 4 for "body" and 2 for the last CRLF.
const std::string kMessage = "Subject: hello\r\n\r\nbody\r\n";  // 24 bytes

// One call of ImapAppend and the command it must produce. A null and an empty text are different
// inputs for flags and date, so both appear in the rows.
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
    // The first command on a connection has tag 100 and each later one adds 1, so row 0 expects
    // 100 and row 5 expects 105. All the rows share one connection, so a row that broke the
    // exchange would upset those after it.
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
    // The call returns after the tagged OK, so the next row's command cannot overtake this one's
    // completion.
    EXPECT_EQ(ImapAppend(client_, rows[i].mailbox, rows[i].flags, rows[i].date, kMessage.c_str()), 0u)
        << "row " << i;
  }
  ImapDisconnect(client_);
  server.Stop();
  const std::vector<std::string> mismatches = server.mismatches();
  // The message after << is evaluated only when the check fails, so mismatches[0] is not read from
  // an empty vector.
  EXPECT_TRUE(mismatches.empty()) << mismatches[0];
}

TEST_F(AppendTest, FlagsAndA120CharacterMessage) {
  // 10 characters of subject, 4 of line ends and 106 letters make 120. This message does not end
  // in CRLF, so the CRLF that closes the command ends the line of letters, and the script expects
  // no empty line after it as the other tests do.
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
  // The EXISTS line arrives ahead of the "+" in the same send. The wait for the invitation must
  // pass it on as an event and go on waiting, not take it for the answer.
  EXPECT_EQ(events_.events(2), (std::vector<RecordedEvent>{{2, 0, 3}}));  // routed while waiting
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(AppendTest, ARefusalBeforeTheInvitationGives2AndTheMessageIsNeverSent) {
  // The message holds what would be a command if it reached the server
  // as commands.
  const std::string message = "Subject: x\r\n\r\n101 DELETE INBOX\r\n";
  // The message is 14 bytes of header and 18 of the DELETE line, which gives {32}. The DELETE line
  // carries tag 101, the one the next real command will use, so leaked message bytes would look
  // like a valid command.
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
  // The failed call must leave busy at 0, and the NOOP after it must get the server's answer to
  // tag 101, not a leftover of the refused APPEND.
  EXPECT_EQ(client_->busy.Get(), 0);
  EXPECT_EQ(ImapNoop(client_), 0u);  // still in step
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
  // The exact list of lines shows that nothing of the message followed the refusal.
  EXPECT_EQ(server.received_lines(), (std::vector<std::string>{"100 APPEND Nowhere {32}", "101 NOOP"}));
}

TEST_F(AppendTest, NoInvitationWithinTheTimeOutGives10060) {
  FakeImapServer server;
  // The script never sends a "+", so the call can end only through its time-out; the silence shows
  // that the message is not sent without an invitation.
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
  // The header with its blank line takes 16 bytes and each line of x takes 78 with its CRLF, so
  // this steps once for each line that the loop above added.
  for (size_t at = 16; at < message.size(); at += 78) server.Expect(std::string(76, 'x'));
  // The empty line is the CRLF after the message, since the message itself already ends in one.
  server.Expect("").Send("100 OK\r\n").HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapAppend(client_, "INBOX", nullptr, nullptr, message.c_str()), 0u);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

// A secure-channel add-on that records every send as it was asked for:
// the socket's sends themselves, which a server's receives could join or
// split. It greets, invites the message after the command line, and
// completes once the message and its CRLF are all there.
struct SendRecorder {
  std::vector<std::string> sends;
  std::string incoming = "* OK\r\n";
  size_t literal_end = 0;  // the command line, the message and its CRLF
  size_t sent = 0;
  int connected = 0;
};

SendRecorder* Recorder(intptr_t context) { return reinterpret_cast<SendRecorder*>(context); }

// The first send is taken to be the whole command line and is answered with the invitation. Later
// sends add up until the total equals literal_end exactly; only then is the completion queued, so
// a message that is too short or overshoots never completes. Returning length reports each send as
// fully accepted, which keeps partial sends out of the recording.
int WF_SECURE_CALL RecorderSend(intptr_t context, const char* buffer, int length) {
  SendRecorder* self = Recorder(context);
  self->sends.emplace_back(buffer, static_cast<size_t>(length));
  self->sent += static_cast<size_t>(length);
  if (self->sends.size() == 1) {
    self->incoming += "+ go\r\n";
  } else if (self->sent == self->literal_end) {
    self->incoming += "100 OK\r\n";
  }
  return length;
}

// Moves up to count bytes from the front of incoming into buffer and keeps the rest for the next
// call: with "+ go\r\n" and a length of 3 it hands over "+ g" and leaves "o\r\n". The terminator
// is written after the bytes, so buffer needs room for length + 1.
int Hand(SendRecorder* self, char* buffer, int length, size_t count) {
  count = std::min(count, static_cast<size_t>(length));
  std::memcpy(buffer, self->incoming.data(), count);
  buffer[count] = '\0';
  self->incoming.erase(0, count);
  return static_cast<int>(count);
}

int WF_SECURE_CALL RecorderReceiveLine(intptr_t context, char* buffer, int length) {
  SendRecorder* self = Recorder(context);
  const size_t end = self->incoming.find("\r\n");
  // The line is handed over with its CRLF, hence the + 2. Without a CRLF, all that is queued goes
  // out, and an empty queue gives 0.
  return Hand(self, buffer, length, end == std::string::npos ? self->incoming.size() : end + 2);
}

int WF_SECURE_CALL RecorderReceive(intptr_t context, char* buffer, int length) {
  SendRecorder* self = Recorder(context);
  return Hand(self, buffer, length, self->incoming.size());
}

// The wait time is ignored: replies are queued during a send, so waiting could not bring any more.
int WF_SECURE_CALL RecorderWaitReadable(intptr_t context, int) {
  return Recorder(context)->incoming.empty() ? 0 : 1;
}

int WF_SECURE_CALL RecorderPollReadable(intptr_t context) {
  return Recorder(context)->incoming.empty() ? 0 : 1;
}

int WF_SECURE_CALL RecorderIsConnected(intptr_t context) { return Recorder(context)->connected; }

void WF_SECURE_CALL RecorderClose(intptr_t context) { Recorder(context)->connected = 0; }

// Host, port and the other arguments are ignored, and 0 reports success.
int WF_SECURE_CALL RecorderConnect(intptr_t context, const char*, int, intptr_t, int, intptr_t) {
  Recorder(context)->connected = 1;
  return 0;
}

class AppendSendsTest : public EngineTest {
 protected:
  // The sends of one APPEND of message.
  std::vector<std::string> SendsOf(const std::string& message) {
    WithoutMonitor();  // the recorder is not made for two threads
    // Includes the CRLF, because the recorder keeps the raw bytes of a send and not lines.
    const std::string line = "100 APPEND INBOX {" + std::to_string(message.size()) + "}\r\n";
    recorder_.literal_end = line.size() + message.size() + 2;
    typedef SecureChannelTable T;
    // The braces zero the table, so entries not set below hold 0.
    SecureChannelTable table{};
    table.entry[T::kSend] = reinterpret_cast<intptr_t>(&RecorderSend);
    table.entry[T::kReceiveLine] = reinterpret_cast<intptr_t>(&RecorderReceiveLine);
    table.entry[T::kReceive] = reinterpret_cast<intptr_t>(&RecorderReceive);
    table.entry[T::kWaitReadable] = reinterpret_cast<intptr_t>(&RecorderWaitReadable);
    table.entry[T::kPollReadable] = reinterpret_cast<intptr_t>(&RecorderPollReadable);
    table.entry[T::kIsConnected] = reinterpret_cast<intptr_t>(&RecorderIsConnected);
    table.entry[T::kClose] = reinterpret_cast<intptr_t>(&RecorderClose);
    table.entry[T::kConnect] = reinterpret_cast<intptr_t>(&RecorderConnect);
    table.entry[T::kContext] = reinterpret_cast<intptr_t>(&recorder_);
    intptr_t values[2] = {1, 0};
    EXPECT_EQ(ImapSetSecureChannel(client_, &table, values), 0u);
    EXPECT_EQ(ImapConnect(client_, "mail.example.com", 993), 0u);
    EXPECT_EQ(ImapAppend(client_, "INBOX", nullptr, nullptr, message.c_str()), 0u);
    EXPECT_FALSE(recorder_.sends.empty());
    if (!recorder_.sends.empty()) EXPECT_EQ(recorder_.sends[0], line);
    std::vector<std::string> after_line;
    // Drops the command line, which is checked above. With no second send the result stays empty
    // and the caller's comparison fails.
    if (recorder_.sends.size() > 1) after_line.assign(recorder_.sends.begin() + 1, recorder_.sends.end());
    return after_line;
  }

  SendRecorder recorder_;
};

TEST_F(AppendSendsTest, ASmallMessageAndItsCrlfGoInOneSend) {
  EXPECT_EQ(SendsOf(kMessage), std::vector<std::string>{kMessage + "\r\n"});
}

TEST_F(AppendSendsTest, ALargeMessageSendsWholePiecesThenTheRestWithTheCrlf) {
  const size_t piece = size_t(1) << 20;
  struct Row {
    size_t length;
    std::vector<size_t> sizes;  // of the sends after the command line
  };
  // A full piece goes out alone while more than one piece of the message remains; the rest goes
  // out together with the CRLF. So exactly one piece gives a single send of piece + 2, while one
  // byte more gives a full piece and then 1 + 2 = 3 bytes.
  const Row rows[] = {
      {piece - 2, {piece}},
      {piece, {piece + 2}},
      {piece + 1, {piece, 3}},
      {2 * piece, {piece, piece + 2}},
      {2 * piece + 100, {piece, piece, 102}},
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    // Each row needs a new client. The framework has already called SetUp once and will call
    // TearDown after the last row, so calling them in this order keeps them paired. The recorder
    // is reset after TearDown because the old client's context still points to it.
    TearDown();
    SetUp();
    recorder_ = SendRecorder{};
    // The filler letter depends on its position, and a piece is not a multiple of 26 long, so
    // swapped or repeated pieces would change the joined text.
    std::string message = "Subject: big\r\n\r\n";
    while (message.size() < rows[i].length) message += static_cast<char>('a' + message.size() % 26);
    const std::vector<std::string> sends = SendsOf(message);
    std::vector<size_t> sizes;
    std::string joined;
    for (const std::string& send : sends) {
      sizes.push_back(send.size());
      joined += send;
    }
    EXPECT_EQ(sizes, rows[i].sizes) << "row " << i;
    // Compared as a bool, so a failure does not print megabytes of text.
    EXPECT_TRUE(joined == message + "\r\n") << "row " << i;
  }
}

}  // namespace
