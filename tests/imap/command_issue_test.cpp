// The command sequence: refusals before anything is sent, busy and
// disconnected clients, the logging rules, completions and their results,
// send failures and LOGOUT.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/imap_client.h"
#include "platform/error.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "support/fake_imap_server.h"

namespace {

using wftest::EngineTest;
using wftest::FakeImapServer;

// One table row: a label for the failure message and a call with its arguments already fixed. The
// lambdas capture nothing and take the client as a parameter, so the tables can be built before or
// after a connection exists.
struct CallRow {
  const char* what;
  std::function<uint32_t(ImapHandle)> call;
};

// Out-parameters for the calls in the tables. They live at namespace scope so that captureless
// lambdas can pass their addresses. The tests do not read what ends up in them, and the address of
// g_names also serves as a handle that belongs to no client.
const MailboxFields* const* g_names = nullptr;
const char* g_search = nullptr;
EnvelopeRecord* g_record = nullptr;

// Each row spoils one argument, so a 5 points at the argument named in the label. The last append
// row is different: its message is not null but has five characters, one under the minimum of 6. A
// null second PROXYAUTH argument has no row because it is accepted: the command is then sent with
// one name.
std::vector<CallRow> MissingArgumentRows() {
  return {
      {"login user", [](ImapHandle c) { return ImapLogin(c, nullptr, "p"); }},
      {"login password", [](ImapHandle c) { return ImapLogin(c, "u", nullptr); }},
      {"proxyauth user", [](ImapHandle c) { return ImapProxyAuth(c, nullptr, "b"); }},
      {"select", [](ImapHandle c) { return ImapSelect(c, nullptr); }},
      {"examine", [](ImapHandle c) { return ImapExamine(c, nullptr); }},
      {"create", [](ImapHandle c) { return ImapCreateMailbox(c, nullptr); }},
      {"delete", [](ImapHandle c) { return ImapDeleteMailbox(c, nullptr); }},
      {"rename new", [](ImapHandle c) { return ImapRenameMailbox(c, nullptr, "A"); }},
      {"rename existing", [](ImapHandle c) { return ImapRenameMailbox(c, "B", nullptr); }},
      {"subscribe", [](ImapHandle c) { return ImapSubscribe(c, nullptr); }},
      {"unsubscribe", [](ImapHandle c) { return ImapUnsubscribe(c, nullptr); }},
      {"list reference", [](ImapHandle c) { return ImapListMailboxes(c, nullptr, "*", &g_names); }},
      {"list pattern", [](ImapHandle c) { return ImapListMailboxes(c, "\"\"", nullptr, &g_names); }},
      {"lsub reference", [](ImapHandle c) { return ImapListSubscribed(c, nullptr, "*", &g_names); }},
      {"lsub pattern", [](ImapHandle c) { return ImapListSubscribed(c, "\"\"", nullptr, &g_names); }},
      {"copy set", [](ImapHandle c) { return ImapCopy(c, nullptr, "Sent", 0); }},
      {"copy mailbox", [](ImapHandle c) { return ImapCopy(c, "1", nullptr, 0); }},
      {"append mailbox", [](ImapHandle c) { return ImapAppend(c, nullptr, nullptr, nullptr, "Subject: x\r\n"); }},
      {"append message", [](ImapHandle c) { return ImapAppend(c, "INBOX", nullptr, nullptr, nullptr); }},
      {"append message under 6", [](ImapHandle c) { return ImapAppend(c, "INBOX", nullptr, nullptr, "12345"); }},
      {"search criteria", [](ImapHandle c) { return ImapSearch(c, "", nullptr, &g_search, 0); }},
      {"fetch set", [](ImapHandle c) { return ImapFetch(c, nullptr, "(FLAGS)", &g_record, 0); }},
      {"fetch items", [](ImapHandle c) { return ImapFetch(c, "1", nullptr, &g_record, 0); }},
      {"store set", [](ImapHandle c) { return ImapStore(c, nullptr, "+FLAGS", "(\\Seen)", 0); }},
      {"store item", [](ImapHandle c) { return ImapStore(c, "1", nullptr, "(\\Seen)", 0); }},
      {"store value", [](ImapHandle c) { return ImapStore(c, "1", "+FLAGS", nullptr, 0); }},
  };
}

// A CR or an LF alone is enough for a refusal, at the start, in the middle or at the end of an
// argument. The first row shows why: sent as it stands, the user name would end the LOGIN line and
// the server would read "101 DELETE INBOX" as a command of its own.
std::vector<CallRow> LineBreakRows() {
  return {
      {"login user", [](ImapHandle c) { return ImapLogin(c, "u\r\n101 DELETE INBOX", "p"); }},
      {"login password", [](ImapHandle c) { return ImapLogin(c, "u", "p\n"); }},
      {"proxyauth second", [](ImapHandle c) { return ImapProxyAuth(c, "a", "b\r"); }},
      {"select", [](ImapHandle c) { return ImapSelect(c, "INBOX\r\n1 LOGOUT"); }},
      {"examine", [](ImapHandle c) { return ImapExamine(c, "a\nb"); }},
      {"create", [](ImapHandle c) { return ImapCreateMailbox(c, "a\rb"); }},
      {"delete", [](ImapHandle c) { return ImapDeleteMailbox(c, "a\nb"); }},
      {"rename new", [](ImapHandle c) { return ImapRenameMailbox(c, "b\n", "a"); }},
      {"rename existing", [](ImapHandle c) { return ImapRenameMailbox(c, "b", "\ra"); }},
      {"subscribe", [](ImapHandle c) { return ImapSubscribe(c, "a\n"); }},
      {"unsubscribe", [](ImapHandle c) { return ImapUnsubscribe(c, "a\r"); }},
      {"list", [](ImapHandle c) { return ImapListMailboxes(c, "\"\"", "*\r\n", &g_names); }},
      {"lsub", [](ImapHandle c) { return ImapListSubscribed(c, "\"\"\n", "*", &g_names); }},
      {"copy", [](ImapHandle c) { return ImapCopy(c, "1\n", "Sent", 0); }},
      {"append mailbox", [](ImapHandle c) { return ImapAppend(c, "IN\nBOX", nullptr, nullptr, "Subject: x\r\n"); }},
      {"append flags", [](ImapHandle c) { return ImapAppend(c, "INBOX", "(\\Seen)\r\n", nullptr, "Subject: x\r\n"); }},
      {"append date", [](ImapHandle c) { return ImapAppend(c, "INBOX", nullptr, "\"x\"\n", "Subject: x\r\n"); }},
      {"search charset", [](ImapHandle c) { return ImapSearch(c, "CHARSET\n", "ALL", &g_search, 0); }},
      {"search criteria", [](ImapHandle c) { return ImapSearch(c, "", "ALL\r\n", &g_search, 0); }},
      {"fetch", [](ImapHandle c) { return ImapFetch(c, "1", "(FLAGS)\n", &g_record, 0); }},
      {"store", [](ImapHandle c) { return ImapStore(c, "1", "+FLAGS", "(\\Seen)\r\n", 0); }},
  };
}

// The tests count on a new client whose first command takes tag 100 and whose tag goes up by one
// for each command that takes one. The numbers in the server scripts follow from that, so an extra
// command in a test shifts all the tags after it.
class CommandIssueTest : public EngineTest {
 protected:
  // A connected client whose server expects nothing at all.
  void ConnectToASilentServer(FakeImapServer& server) {
    // An IMAP server speaks first, so the greeting is needed even here: without it the connect
    // would have nothing to read.
    server.Send("* OK\r\n").HoldSilent();
    ConnectTo(server);
  }
};

TEST_F(CommandIssueTest, MissingArgumentsGive5AndSendNothing) {
  FakeImapServer server;
  ConnectToASilentServer(server);
  const std::vector<CallRow> rows = MissingArgumentRows();
  // The rows share one client and one connection, so a refusal must also leave the client fit for
  // the next call.
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].call(client_), 5u) << "row " << i << ": " << rows[i].what;
  }
  // The connection is closed and the server stopped before received() is read, so the check covers
  // the whole connection and not just what had arrived by then.
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_EQ(server.received(), "");
  // A count left above zero would make later commands answer 6, as if one were still running.
  EXPECT_EQ(client_->busy.Get(), 0);
}

TEST_F(CommandIssueTest, ALineBreakInAnArgumentGives5AndSendsNothing) {
  FakeImapServer server;
  ConnectToASilentServer(server);
  const std::vector<CallRow> rows = LineBreakRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    // The code is the same 5 as for a missing argument; a caller cannot tell the two cases apart
    // by the result.
    EXPECT_EQ(rows[i].call(client_), 5u) << "row " << i << ": " << rows[i].what;
  }
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_EQ(server.received(), "");
}

TEST_F(CommandIssueTest, ACommandThatWouldNotFitTheBufferIsRefused) {
  // "100 select " + name + CRLF: 13 characters besides the name.
  const std::string fits(wfimap::kCommandBufferSize - 13, 'm');
  // One character more than fits. The accepted line is exactly kCommandBufferSize characters long
  // with its CRLF, so this one is kCommandBufferSize + 1, and the pair pins the limit from both
  // sides.
  const std::string too_long = fits + "m";
  FakeImapServer server;
  // Only the name that fits is in the script. The tag must keep three digits for the sum above to
  // hold, which is why this select is the client's first command.
  server.Send("* OK\r\n").Expect("100 select " + fits).Send("100 OK\r\n").HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapSelect(client_, fits.c_str()), 0u);
  EXPECT_EQ(ImapSelect(client_, too_long.c_str()), 5u);
  // Far over the limit, to reach the same refusal through commands that build their lines from
  // other arguments: a message set, a mailbox name and a password.
  const std::string huge(100000, 'x');
  EXPECT_EQ(ImapFetch(client_, huge.c_str(), "(FLAGS)", &g_record, 0), 5u);
  EXPECT_EQ(ImapAppend(client_, huge.c_str(), nullptr, nullptr, "Subject: x\r\n"), 5u);
  EXPECT_EQ(ImapLogin(client_, "u", huge.c_str()), 5u);
  EXPECT_EQ(client_->busy.Get(), 0);  // a refusal after BeginCommand ended the command
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
  // The one line is the accepted select. The four refused calls sent nothing, not even the
  // beginning of a command.
  EXPECT_EQ(server.received_lines().size(), 1u);
}

// The tag shows how far a refused command got. It starts at 100, SELECT moves it to 101 and CREATE
// to 102, while FETCH and SEARCH are refused before they take one and leave it at 102.
TEST_F(CommandIssueTest, ABusyClientGives6AndOnlyFetchAndSearchKeepTheirTag) {
  FakeImapServer server;
  ConnectToASilentServer(server);
  ASSERT_TRUE(client_->monitor_running.load());
  client_->busy.Increment();  // as if a command were in progress
  EXPECT_EQ(ImapSelect(client_, "INBOX"), 6u);
  EXPECT_EQ(client_->next_tag, 101u);  // formatted first: the tag is used up
  EXPECT_EQ(ImapCreateMailbox(client_, "X"), 6u);
  EXPECT_EQ(client_->next_tag, 102u);  // tag taken before BeginCommand
  EXPECT_EQ(ImapFetch(client_, "1", "(FLAGS)", &g_record, 0), 6u);
  EXPECT_EQ(ImapSearch(client_, "", "ALL", &g_search, 0), 6u);
  EXPECT_EQ(client_->next_tag, 102u);  // BeginCommand first: no tag taken
  EXPECT_EQ(client_->busy.Get(), 1);   // the command in progress is not disturbed
  // Takes back the count raised by hand above, so that the client is disconnected with no command
  // in progress.
  client_->busy.Exchange(0);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_EQ(server.received(), "");
}

// With or without a monitor thread: the owner may call from a second
// thread (its client's) while its worker runs a command, and the second
// command must never put its bytes on the wire.
class SecondCommandTest : public CommandIssueTest, public testing::WithParamInterface<bool> {};

// Tag 100 is in flight while 101 and 102 are used up by the two refused calls, so the next command
// that reaches the server is 103. The script and the final byte comparison both depend on this
// count.
TEST_P(SecondCommandTest, ASecondCommandWhileOneRunsGives6AndDoesNotDisturbIt) {
  const bool with_monitor = GetParam();
  // Has to come before the connect, since the monitor is already running when ConnectTo returns.
  if (!with_monitor) WithoutMonitor();
  // Set from the server's script and polled by the test's thread, hence atomic.
  std::atomic<bool> first_arrived{false};
  FakeImapServer server;
  // The silent stretch keeps the first NOOP unanswered while the test makes its two refused calls,
  // and would catch any byte they put on the wire. Only then does the first command get its
  // completion.
  server.Send("* OK\r\n")
      .Expect("100 NOOP")
      .Do([&] { first_arrived = true; })
      .ExpectSilence(300)
      .Send("100 OK first\r\n")
      .Expect("103 NOOP")
      .Send("103 OK second\r\n")
      .HoldSilent();
  ConnectTo(server);
  ASSERT_EQ(client_->monitor_running.load(), with_monitor);
  // A value none of the expected results has, so a thread that stored nothing cannot pass for a
  // success.
  uint32_t first_result = 99;
  std::thread first([&] { first_result = ImapNoop(client_); });
  // Waits until the first NOOP has reached the server. Without this, the calls below could run
  // first, take tag 100 and succeed in being the first command. The bound of 10000 rounds keeps a
  // failed start from hanging the test.
  for (int waited = 0; !first_arrived && waited < 10000; ++waited) platform::SleepMs(1);
  // Not an ASSERT: returning here would destroy a std::thread that has not been joined, which ends
  // the whole process.
  EXPECT_TRUE(first_arrived.load());
  EXPECT_EQ(ImapNoop(client_), 6u);  // tag 101 used up
  EXPECT_EQ(ImapLogin(client_, "u", "p"), 6u);  // tag 102 used up
  // The join must come before first_result is read, because the other thread writes that plain
  // variable.
  first.join();
  EXPECT_EQ(first_result, 0u);
  EXPECT_EQ(client_->busy.Get(), 0);
  EXPECT_EQ(ImapNoop(client_), 0u);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
  EXPECT_EQ(server.received(), "100 NOOP\r\n103 NOOP\r\n");
}

// Bool() runs the test once with false and once with true; the function below turns the value into
// the readable end of the test's name.
INSTANTIATE_TEST_SUITE_P(MonitorOrNot, SecondCommandTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithMonitor" : "WithoutMonitor";
                         });

// No server is started here. LOGOUT gets no special treatment: with nothing to log out from, it
// answers 8 like the others.
TEST_F(CommandIssueTest, ANotConnectedClientGives8) {
  EXPECT_EQ(ImapNoop(client_), 8u);
  EXPECT_EQ(ImapLogout(client_), 8u);
  EXPECT_EQ(ImapFetch(client_, "1", "(FLAGS)", &g_record, 0), 8u);
  EXPECT_EQ(client_->busy.Get(), 0);
}

TEST_F(CommandIssueTest, ABadHandleGives5) {
  // The address of a real variable that is not a client. It is neither null nor the invalid
  // handle, so the call has to recognise by other means that this is no client.
  ImapHandle bad = reinterpret_cast<ImapHandle>(&g_names);
  EXPECT_EQ(ImapNoop(bad), 5u);
  EXPECT_EQ(ImapLogin(bad, "u", "p"), 5u);
  EXPECT_EQ(ImapLogout(nullptr), 5u);
  EXPECT_EQ(ImapAppend(InvalidImapHandle(), "INBOX", nullptr, nullptr, "Subject: x\r\n"), 5u);
  EXPECT_EQ(ImapListMailboxes(nullptr, "\"\"", "*", &g_names), 5u);
}

// The server must receive the real password while the log and the command buffer must not keep it.
// The script checks the first, the log comparison and the buffer search the second.
TEST_F(CommandIssueTest, LoginLogsNoPassword) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 LOGIN \"user\" \"s3cret pass\"")
      .Send("100 OK done\r\n")
      .Expect("101 LOGIN \"user\" \"s3cret pass\"")
      .Send("101 OK done\r\n")
      .HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapLogin(client_, "user", "s3cret pass"), 0u);
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"--LOGIN--", "100 OK done"}));
  log_.Clear();
  // From here the command line is logged too, after the placeholder. The mask has eight asterisks
  // for a password of eleven characters, so it does not give the length away.
  ImapSetFullCommandLog(client_, 1);
  EXPECT_EQ(ImapLogin(client_, "user", "s3cret pass"), 0u);
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"--LOGIN--", "101 LOGIN \"user\" \"********\"\r\n", "101 OK done"}));
  // Nor does it stay in the command buffer.
  EXPECT_EQ(std::string(client_->command_buffer).find("s3cret"), std::string::npos);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(CommandIssueTest, ProxyAuthIsLoggedTwiceWithFullCommandLogging) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 PROXYAUTH \"admin\"")
      .Send("100 OK\r\n")
      .Expect("101 PROXYAUTH \"admin\" \"bob\"")
      .Send("101 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  // A null second name leaves out the whole quoted string and does not send an empty pair of
  // quotes.
  EXPECT_EQ(ImapProxyAuth(client_, "admin", nullptr), 0u);
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"100 PROXYAUTH \"admin\"\r\n", "100 OK"}));
  log_.Clear();
  ImapSetFullCommandLog(client_, 1);
  EXPECT_EQ(ImapProxyAuth(client_, "admin", "bob"), 0u);
  const std::string line = "101 PROXYAUTH \"admin\" \"bob\"\r\n";
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{line, line, "101 OK"}));
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(CommandIssueTest, FetchLogsItsItemsAndSetBeforeTheLine) {
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 UID FETCH 4:7 (FLAGS UID)").Send("100 OK\r\n").HoldSilent();
  ConnectTo(server);
  // A value that is not null and is not dereferenced. It makes the null check below meaningful:
  // the call itself must have cleared the pointer.
  EnvelopeRecord* record = reinterpret_cast<EnvelopeRecord*>(&server);
  // The last argument, 1, selects UID FETCH; the call with 0 in a later test sends a plain FETCH.
  EXPECT_EQ(ImapFetch(client_, "4:7", "(FLAGS UID)", &record, 1), 0u);
  EXPECT_EQ(record, nullptr);  // no FETCH response came
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"(FLAGS UID)", "4:7", "100 UID FETCH 4:7 (FLAGS UID)\r\n", "100 OK"}));
  ImapDisconnect(client_);
  server.Stop();
}

// An answer and the result it must give. The answer starts with its tag, from which the test also
// builds the command line it expects.
struct CompletionRow {
  const char* answer;  // the tagged line, without CRLF
  uint32_t result;
};

TEST_F(CommandIssueTest, CompletionsAndTheirResults) {
  // The order matters, as row n needs tag 100 + n. OK gives 0, BAD gives 2, NO gives 3 and
  // anything else 1. The last row gives 3 because "NOOP" begins with "NO", and "ok" gives 1
  // because case counts.
  const CompletionRow rows[] = {
      {"100 OK NOOP done", 0},
      {"101 NO [TRYCREATE] no such mailbox", 3},
      {"102 BAD command unknown", 2},
      {"103 WHAT is this", 1},
      {"104 ok lower case is not OK", 1},
      {"105 DONE", 1},
      {"106 NOOP completed", 3},  // the status word is only looked at as a prefix
  };
  FakeImapServer server;
  server.Send("* OK\r\n");
  for (const CompletionRow& row : rows) {
    // The first three characters are the tag: "102 BAD command unknown" makes the server expect
    // "102 NOOP".
    server.Expect(std::string(row.answer).substr(0, 3) + " NOOP").Send(std::string(row.answer) + "\r\n");
  }
  server.HoldSilent();
  ConnectTo(server);
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    EXPECT_EQ(ImapNoop(client_), rows[i].result) << "row " << i << ": " << rows[i].answer;
    const char* error = ImapGetLastErrorText(client_);
    if (rows[i].result == 0) {
      EXPECT_EQ(error, nullptr) << "row " << i;
    } else {
      ASSERT_NE(error, nullptr) << "row " << i;
      // The error text is the whole tagged line with its tag but without the CRLF.
      EXPECT_STREQ(error, rows[i].answer) << "row " << i;
    }
  }
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(CommandIssueTest, AnAlertInAnOkCompletionRaisesEvent11WithTheMessageAlone) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 NOOP")
      .Send("100 OK [ALERT] System going down at noon\r\n")
      .HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapNoop(client_), 0u);
  // The tag, the OK and the "[ALERT] " in front are cut off before the text reaches the event.
  EXPECT_EQ(events_.texts(11), (std::vector<std::string>{"System going down at noon"}));
  ImapDisconnect(client_);
  server.Stop();
}

// The decoys have the number after a star, as the start of a longer number, after another word,
// and without a space behind it. Three of them say OK, so a wrong match would give 0; the real
// completion says NO to make the difference visible.
TEST_F(CommandIssueTest, OnlyTheTagAtTheStartOfALineCompletesTheCommand) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 NOOP")
      .Send("* 100 EXISTS\r\n1000 OK not this one\r\nx 100 OK nor this\r\n100OK nor this\r\n")
      .Pause(50)
      .Send("100 NO this one\r\n")
      .HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapNoop(client_), 3u);
  ASSERT_NE(ImapGetLastErrorText(client_), nullptr);
  EXPECT_STREQ(ImapGetLastErrorText(client_), "100 NO this one");
  EXPECT_TRUE(client_->collected_text.empty());  // freed by the command's end
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(CommandIssueTest, ALongUntaggedStreamInPiecesThatEndInsideLinesCompletes) {
  // More than 50 waits, each after a piece that ends inside a line.
  std::vector<std::string> pieces = {"* 1 FET"};
  // Each piece ends one line and begins the next: i = 1 gives "CH (UID 1)", CRLF and "* 2 FET".
  // After i = 80 the open line is "* 81 FET", which the last piece closes, so there are 82 pieces
  // and 81 FETCH lines.
  for (int i = 1; i <= 80; ++i) {
    pieces.push_back("CH (UID " + std::to_string(i) + ")\r\n* " + std::to_string(i + 1) + " FET");
  }
  pieces.push_back("CH (UID 81)\r\n100 OK done\r\n");
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 FETCH 1:* (UID FLAGS)").SendPieces(pieces, 3).HoldSilent();
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  EXPECT_EQ(ImapFetch(client_, "1:*", "(UID FLAGS)", &record, 0), 0u);
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(CommandIssueTest, ACompletionLineLongerThan1024CharactersIsCut) {
  // 5007 characters in all. The 1024 that are kept are the seven of "100 NO " and 1017 of the n's;
  // the status is at the front, so the cut does not change the result.
  const std::string line = "100 NO " + std::string(5000, 'n');
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 NOOP").Send(line + "\r\n").HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapNoop(client_), 3u);
  ASSERT_NE(ImapGetLastErrorText(client_), nullptr);
  EXPECT_EQ(std::string(ImapGetLastErrorText(client_)), line.substr(0, 1024));
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(CommandIssueTest, NoLineWithinTheTimeOutGives10060AndEndsTheCommand) {
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 NOOP").HoldSilent();
  ConnectTo(server);
  ImapSetTimeout(client_, 1);
  // 10060 is the Winsock code for a time-out.
  EXPECT_EQ(ImapNoop(client_), 10060u);
  EXPECT_EQ(client_->busy.Get(), 0);
  EXPECT_EQ(client_->reader.buffered_length(), 0u);
  // A time-out ends the command, not the connection. The caller may go on with the same client.
  EXPECT_EQ(ImapIsConnected(client_), 1u);
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(CommandIssueTest, OnlyUntaggedLinesWithinTheTimeOutGive1) {
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 NOOP").Send("* 1 EXISTS\r\n").HoldSilent();
  ConnectTo(server);
  ImapSetTimeout(client_, 1);
  // The server did say something, so this is 1 and not 10060: the command ended without a
  // completion for its tag. The untagged line still raised its event.
  EXPECT_EQ(ImapNoop(client_), 1u);
  EXPECT_EQ(events_.events(2).size(), 1u);
  EXPECT_EQ(client_->busy.Get(), 0);
  EXPECT_EQ(client_->reader.buffered_length(), 0u);
  EXPECT_EQ(ImapIsConnected(client_), 1u);
  ImapDisconnect(client_);
  server.Stop();
}

// Untagged lines, then a pause before the completion: the command waits
// for it up to its time-out (in seconds), whether the socket's own receive
// time-out carries the wait (the time-out set before the connect) or a
// readiness wait does (set after it).
TEST_F(CommandIssueTest, ACompletionThatFollowsUntaggedLinesAfterAPauseCompletes) {
  for (const bool before_connect : {true, false}) {
    SCOPED_TRACE(before_connect ? "time-out set before the connect" : "time-out set after it");
    FakeImapServer server;
    server.Send("* OK\r\n").Expect("100 NOOP").Send("* 1 EXISTS\r\n").Pause(400).Send("100 OK\r\n").HoldSilent();
    if (before_connect) ImapSetTimeout(client_, 3);
    ConnectTo(server);
    if (!before_connect) ImapSetTimeout(client_, 3);
    // The second round uses the same client, whose tag has moved on to 101, while the script is
    // written for 100 again.
    client_->next_tag = 100;
    EXPECT_EQ(ImapNoop(client_), 0u);
    EXPECT_EQ(ImapIsConnected(client_), 1u);
    ImapDisconnect(client_);
    server.Stop();
    // Puts a longer time-out back, so that the second round connects with 30 seconds and gets its
    // 3 only after the connect, which is the case it is there for.
    ImapSetTimeout(client_, 30);
  }
}

// A silent server gives 10060 when the socket's own receive time-out
// carries the wait as when a readiness wait does, and the connection
// stays usable: the late completion is read by the next command.
TEST_F(CommandIssueTest, NoLineWithinTheSocketsOwnTimeOutGives10060AndKeepsTheConnection) {
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 NOOP").Pause(1600).Send("100 OK late\r\n").Expect("101 NOOP")
      .Send("101 OK\r\n").HoldSilent();
  // Set before the connect on purpose, so that the socket's own receive time-out does the waiting.
  ImapSetTimeout(client_, 1);
  ConnectTo(server);
  EXPECT_EQ(ImapNoop(client_), 10060u);
  EXPECT_EQ(ImapIsConnected(client_), 1u);
  // This NOOP has tag 101. The late "100 OK" arrives during its wait and must be passed over,
  // because its tag is not the one awaited; then "101 OK" completes the command.
  EXPECT_EQ(ImapNoop(client_), 0u);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(CommandIssueTest, AServerThatClosesDuringACommand) {
  FakeImapServer server;
  // The untagged line before the close matters: after such a line a mere time-out would give 1, so
  // the result below shows that the close itself was noticed.
  server.Send("* OK\r\n").Expect("100 NOOP").Send("* 2 EXISTS\r\n").Close();
  ConnectTo(server);
  EXPECT_EQ(ImapNoop(client_), static_cast<uint32_t>(platform::kWsaENotConn));  // the close, not a time-out
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  EXPECT_EQ(client_->busy.Get(), 0);
  EXPECT_EQ(ImapNoop(client_), 8u);
}

// A transport whose sends fail: a secure-channel table with just enough
// entries to connect and greet.
struct FailingTransport {
  // Doubles as the transport's state: the connect entry sets it, the close entry clears it and the
  // is-connected entry reports it.
  int connected = 0;
  int sends = 0;
  int closes = 0;
};
// The table passes its context as an integer; it holds the address of the test's FailingTransport.
FailingTransport* Transport(intptr_t context) { return reinterpret_cast<FailingTransport*>(context); }
int WF_SECURE_CALL FailingConnect(intptr_t context, const char*, int, intptr_t, int, intptr_t) {
  Transport(context)->connected = 1;
  return 0;
}
int WF_SECURE_CALL GreetingLine(intptr_t, char* buffer, int length) {
  const char greeting[] = "* OK\r\n";
  // sizeof counts the terminating null, so the buffer needs room for 7 bytes, while the returned
  // length is 6, without the null.
  if (length < static_cast<int>(sizeof(greeting))) return 0;
  std::memcpy(buffer, greeting, sizeof(greeting));
  return static_cast<int>(sizeof(greeting)) - 1;
}
int WF_SECURE_CALL FailingSend(intptr_t context, const char*, int) {
  ++Transport(context)->sends;
  // The error must be set before returning: -1 says only that the send failed, and the command's
  // result is taken from the last socket error.
  platform::SetLastSocketError(platform::kWsaEConnReset);
  return -1;
}
int WF_SECURE_CALL TransportConnected(intptr_t context) { return Transport(context)->connected; }
void WF_SECURE_CALL TransportClose(intptr_t context) {
  ++Transport(context)->closes;
  Transport(context)->connected = 0;
}

TEST_F(CommandIssueTest, ASendThatFailsDisconnectsWithTheSocketError) {
  FailingTransport transport;
  SecureChannelTable table{};
  table.entry[SecureChannelTable::kConnect] = reinterpret_cast<intptr_t>(&FailingConnect);
  table.entry[SecureChannelTable::kReceiveLine] = reinterpret_cast<intptr_t>(&GreetingLine);
  table.entry[SecureChannelTable::kSend] = reinterpret_cast<intptr_t>(&FailingSend);
  table.entry[SecureChannelTable::kIsConnected] = reinterpret_cast<intptr_t>(&TransportConnected);
  table.entry[SecureChannelTable::kClose] = reinterpret_cast<intptr_t>(&TransportClose);
  table.entry[SecureChannelTable::kContext] = reinterpret_cast<intptr_t>(&transport);
  const intptr_t values[2] = {1, 0};
  ASSERT_EQ(ImapSetSecureChannel(client_, &table, values), 0u);
  // With no monitor thread, the table's functions are not called from a second thread, and the
  // plain int counters need no locking.
  WithoutMonitor();
  // Nothing is looked up or dialled: the connect entry ignores host and port and reports success.
  ASSERT_EQ(ImapConnect(client_, "mail.example.com", 993), 0u);
  EXPECT_EQ(ImapNoop(client_), static_cast<uint32_t>(platform::kWsaEConnReset));
  // One attempt only: a failed send is not repeated.
  EXPECT_EQ(transport.sends, 1);
  EXPECT_GE(transport.closes, 1);
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  EXPECT_EQ(client_->busy.Get(), 0);
  EXPECT_EQ(ImapNoop(client_), 8u);
  // The table and the transport are on this function's stack, so the client that uses them has to
  // go before they do. The handle is then replaced, so that the fixture's cleanup does not find a
  // destroyed client in it.
  ImapDestroyClient(client_);
  client_ = InvalidImapHandle();
}

TEST_F(CommandIssueTest, LogoutAlwaysDisconnects) {
  struct Row {
    const char* answer;  // after the tag
    uint32_t result;
  } rows[] = {{"OK done", 0}, {"NO not now", 3}, {nullptr, 10060}};
  for (size_t i = 0; i < 3; ++i) {
    // One client serves all three rounds and its tag keeps counting, so the tag is read from it
    // each time: 100, 101, 102.
    const std::string tag = std::to_string(client_->next_tag);
    FakeImapServer server;
    server.Send("* OK\r\n").Expect(tag + " LOGOUT");
    // A null answer leaves the LOGOUT without any reply, so the last row runs into the time-out of
    // one second.
    if (rows[i].answer != nullptr) server.Send("* BYE bye\r\n" + tag + " " + rows[i].answer + "\r\n");
    server.HoldSilent();
    ConnectTo(server);
    ImapSetTimeout(client_, 1);
    EXPECT_EQ(ImapLogout(client_), rows[i].result) << "row " << i;
    // Unlike a NOOP that times out or is refused by the server, LOGOUT leaves no connection
    // behind, whatever its result. The monitor thread must have ended by the time the call
    // returns.
    EXPECT_EQ(ImapIsConnected(client_), 0u) << "row " << i;
    EXPECT_FALSE(client_->monitor_running.load()) << "row " << i;
    EXPECT_EQ(client_->busy.Get(), 0) << "row " << i;
    server.Stop();
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
  }
}

}  // namespace
