// ImapConnect, ImapDisconnect, ImapIsConnected and the greeting against
// the scripted fake server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/imap_client.h"
#include "imap/imap_socket.h"
#include "imap/line_reader.h"
#include "platform/socket.h"
#include "support/fake_imap_server.h"

namespace {

using wftest::EngineTest;
using wftest::FakeImapServer;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts the look-ups Connect makes; answers 127.0.0.1 or a fixed error.
std::atomic<int> g_lookups{0};
// Zero lets the platform resolver answer; any other value is handed back as the look-up's own
// error code.
std::atomic<int> g_lookup_error{0};
// Matches the resolver signature the socket takes, so it can be plugged in by
// SetResolverForTesting. The count goes up before the error is checked, so failed look-ups are
// counted too; on a forced error address_out is left untouched.
int CountingResolver(const char* host, uint32_t& address_out) {
  ++g_lookups;
  if (g_lookup_error != 0) return g_lookup_error;
  return platform::ResolveHostIPv4(host, address_out);
}

class ConnectTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first: the lines after it use client_, which this fixture does
    // not create itself.
    EngineTest::SetUp();
    WithoutMonitor();
    // Both values are globals that outlive a test. Without the reset, the error forced by
    // AFailedLookUpGivesItsCodeAndTheGeneralText would break the next test that connects by name.
    g_lookups = 0;
    g_lookup_error = 0;
    client_->socket.SetResolverForTesting(&CountingResolver);
  }
};

TEST_F(ConnectTest, RefusedPortGives10061WithTextAndLog) {
  uint16_t port = wftest::UnusedLoopbackPort();
  // Port 0 would be turned down as an address with 10049, and the test would then not reach the
  // refusal it wants.
  ASSERT_NE(port, 0);
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", port), 10061u);
  ASSERT_NE(ImapGetLastErrorText(client_), nullptr);
  EXPECT_STREQ(ImapGetLastErrorText(client_), "10061 Connection Refused.");
  std::vector<std::string> expected = {"Connecting to:", "127.0.0.1", "10061 Connection Refused."};
  // The whole log is compared, not just searched, so an extra line such as "Connect returns 0"
  // would fail here.
  EXPECT_EQ(log_.lines(), expected);
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  EXPECT_EQ(ImapGetSocketHandle(client_), 0);
  EXPECT_EQ(g_lookups, 0);
}

TEST_F(ConnectTest, ReadsTheGreetingAndLogsIt) {
  FakeImapServer server;
  server.Send("* OK [CAPABILITY IMAP4rev1] Fake ready.\r\n").WaitForClientClose();
  ASSERT_TRUE(server.Start()) << server.error();
  // Raised on purpose: with a count that was already zero, the check for zero after the connect
  // would prove nothing.
  client_->busy.Increment();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  std::vector<std::string> expected = {"Connecting to:",
                                       "127.0.0.1",
                                       "Connect returns 0, Getting response.",
                                       "Server response:",
                                       "* OK [CAPABILITY IMAP4rev1] Fake ready."};
  EXPECT_EQ(log_.lines(), expected);
  // The greeting stays in the command buffer without its CRLF.
  EXPECT_STREQ(client_->command_buffer, "* OK [CAPABILITY IMAP4rev1] Fake ready.");
  EXPECT_EQ(ImapIsConnected(client_), 1u);
  EXPECT_NE(ImapGetSocketHandle(client_), 0);
  EXPECT_EQ(client_->busy.Get(), 0);            // cleared by the connect
  EXPECT_EQ(ImapGetLastErrorText(client_), nullptr);
  EXPECT_FALSE(client_->monitor_running.load());  // not wanted by this fixture

  ImapDisconnect(client_);
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  EXPECT_EQ(ImapGetSocketHandle(client_), 0);
  ASSERT_TRUE(server.WaitDone(5000));
  // The message after << is evaluated only when the expectation fails, so mismatches()[0] is not
  // read while the list is empty.
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
  EXPECT_TRUE(server.received().empty());  // the greeting needs no answer
}

TEST_F(ConnectTest, GreetingTimeOutGives10060) {
  FakeImapServer server;
  server.HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ImapSetTimeout(client_, 1);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 10060u);
  double took = SecondsSince(start);
  // The lower bound shows that the connect really waited for its one second, with some slack for
  // the clock; the upper bound leaves room for a slow machine.
  EXPECT_GE(took, 0.8);
  EXPECT_LT(took, 5.0);
  // The TCP connect itself succeeded; the 10060 comes from waiting for the greeting line.
  EXPECT_TRUE(log_.Contains("Connect returns 0, Getting response."));
  EXPECT_TRUE(log_.Contains("Error getting response from server 10060"));
  EXPECT_FALSE(log_.Contains("Server response:"));
  EXPECT_EQ(ImapIsConnected(client_), 0u);
}

TEST_F(ConnectTest, AGreetingThatBreaksOffIsNoGreeting) {
  FakeImapServer server;
  // There is no line end after these eight characters, so they are not a complete line and the
  // time-out still applies.
  server.Send("* OK hal").HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ImapSetTimeout(client_, 1);
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 10060u);
  EXPECT_TRUE(log_.Contains("Error getting response from server 10060"));
  EXPECT_TRUE(log_.Contains("* OK hal"));  // the command buffer's content
  EXPECT_EQ(ImapIsConnected(client_), 0u);
}

TEST_F(ConnectTest, ServerClosingBeforeTheGreetingGives10057AtOnce) {
  FakeImapServer server;
  server.Close();
  ASSERT_TRUE(server.Start()) << server.error();
  Clock::time_point start = Clock::now();
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 10057u);  // the close, not a time-out
  EXPECT_LT(SecondsSince(start), 5.0);
  // The logged number is 0 here although the call returns 10057; after a time-out the log and the
  // return value both say 10060.
  EXPECT_TRUE(log_.Contains("Error getting response from server 0"));
  EXPECT_EQ(ImapIsConnected(client_), 0u);
}

TEST_F(ConnectTest, AFailedGreetingNeverLogsAnEarlierCommand) {
  // A failed greeting puts the command buffer's content into the log, as
  // AGreetingThatBreaksOffIsNoGreeting shows. The server closes without sending a byte, so nothing
  // received can overwrite this text; the connect itself has to get rid of it before logging.
  std::strcpy(client_->command_buffer, "100 LOGIN \"user\" \"secret\"\r\n");
  FakeImapServer server;
  server.Close();
  ASSERT_TRUE(server.Start()) << server.error();
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 10057u);
  for (const std::string& line : log_.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(ConnectTest, GreetingSentByteByByte) {
  FakeImapServer server;
  // The bytes arrive singly, so the line has to be put together over many reads, and CR and LF can
  // arrive apart.
  server.SendBytewise("* OK slow server\r\n", 2).HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_STREQ(client_->command_buffer, "* OK slow server");
  EXPECT_TRUE(log_.Contains("* OK slow server"));
}

TEST_F(ConnectTest, WhatFollowsTheGreetingIsKeptForTheFirstRead) {
  FakeImapServer server;
  // The first send carries the greeting, one whole line and the start of another. The third line
  // is split inside RECENT, so the reader has to join the kept "* 1 REC" with the "ENT" that comes
  // after the pause.
  server.Send("* OK hi\r\n* 3 EXISTS\r\n* 1 REC").Pause(200).Send("ENT\r\n").HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_STREQ(client_->command_buffer, "* OK hi");
  LineReader& reader = client_->reader;
  // If the connect threw away what it had read beyond the greeting, a read with no waiting time
  // would find nothing here.
  wfbase::ByteText line = reader.ReadLine(0);  // already here: no wait
  ASSERT_TRUE(line);
  EXPECT_STREQ(line.get(), "* 3 EXISTS");
  line = reader.ReadLine(5);
  ASSERT_TRUE(line);
  EXPECT_STREQ(line.get(), "* 1 RECENT");
}

TEST_F(ConnectTest, AGreetingLongerThanTheCommandBufferIsCut) {
  const std::string text = "* OK " + std::string(7000, 'g');
  FakeImapServer server;
  server.Send(text + "\r\n* NEXT\r\n").HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  // The line has 5 + 7000 = 7005 characters; the first 6000 are kept and the other 1005 are
  // dropped along with the CRLF.
  EXPECT_EQ(std::string(client_->command_buffer), text.substr(0, 6000));
  EXPECT_TRUE(log_.Contains(text.substr(0, 6000)));
  // The rest of the greeting line is gone; the next line is intact.
  LineReader& reader = client_->reader;
  wfbase::ByteText line = reader.ReadLine(5);
  ASSERT_TRUE(line);
  EXPECT_STREQ(line.get(), "* NEXT");
}

TEST_F(ConnectTest, AGreetingWhoseCrFallsOnTheCut) {
  // 5,999 characters and CRLF: the CR is the 6,000th byte.
  const std::string text = "* OK " + std::string(5994, 'g');
  // Guards the arithmetic: "* OK " is 5 characters, and 5 + 5994 = 5999. One more or less and the
  // CR would miss the cut.
  ASSERT_EQ(text.size(), 5999u);
  FakeImapServer server;
  // The LF comes in a later send, so when the limit is reached the reader has seen the CR but not
  // yet the LF. The CR must not end up in the text, and the late LF must not count as an empty
  // line before "* NEXT".
  server.Send(text + "\r").Pause(100).Send("\n* NEXT\r\n").HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_EQ(std::string(client_->command_buffer), text);
  LineReader& reader = client_->reader;
  wfbase::ByteText line = reader.ReadLine(5);
  ASSERT_TRUE(line);
  EXPECT_STREQ(line.get(), "* NEXT");
}

TEST_F(ConnectTest, NulInTheGreetingBecomesASpace) {
  FakeImapServer server;
  // The length is given because the literal holds a NUL: without it the string would end after "*
  // OK a". The ten bytes are the eight of the text, NUL included, plus CR and LF.
  server.Send(std::string("* OK a\0b\r\n", 10)).HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_STREQ(client_->command_buffer, "* OK a b");
}

TEST_F(ConnectTest, EmptyHostIsNumericAndNotAnAddress) {
  // An empty host has no letter in it, so it is treated as numeric and then fails as an address,
  // without a look-up.
  EXPECT_EQ(ImapConnect(client_, "", 143), 10049u);
  EXPECT_STREQ(ImapGetLastErrorText(client_), "10049 Address Not Available.");
  EXPECT_TRUE(log_.Contains("10049 Address Not Available."));
  EXPECT_EQ(g_lookups, 0);
}

TEST_F(ConnectTest, DigitsAndDotsAreNeverLookedUp) {
  // Exactly four parts from 0 to 255 are wanted. "1.2.3" and "12345" matter most: the classic
  // inet_aton takes such short forms as addresses, but here they are refused. The others have a
  // part too many, a part above 255, or empty parts.
  for (const char* host : {"1.2.3", "1.2.3.4.5", "256.1.1.1", "127..0.1", "...", "12345"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(ImapConnect(client_, host, 143), 10049u);
    EXPECT_STREQ(ImapGetLastErrorText(client_), "10049 Address Not Available.");
  }
  EXPECT_EQ(g_lookups, 0);
}

TEST_F(ConnectTest, ANumericHostConnectsWithoutALookUp) {
  FakeImapServer server;
  server.Send("* OK numeric\r\n").HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_EQ(g_lookups, 0);
}

TEST_F(ConnectTest, AHostWithALetterIsLookedUp) {
  FakeImapServer server;
  server.Send("* OK by name\r\n").HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "localhost", server.port()), 0u);
  // Exactly one look-up for one connect; CountingResolver passes the name on to the platform, so
  // the connection is real.
  EXPECT_EQ(g_lookups, 1);
  EXPECT_TRUE(log_.Contains("localhost"));
  EXPECT_TRUE(log_.Contains("* OK by name"));
}

TEST_F(ConnectTest, LocalhostThroughThePlatformLookUp) {
  // Replaces the counting resolver of the fixture, so the socket calls the platform function
  // directly.
  client_->socket.SetResolverForTesting(&platform::ResolveHostIPv4);
  FakeImapServer server;
  server.Send("* OK real lookup\r\n").HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "localhost", server.port()), 0u);
  EXPECT_STREQ(client_->command_buffer, "* OK real lookup");
}

TEST_F(ConnectTest, AFailedLookUpGivesItsCodeAndTheGeneralText) {
  // The forced error makes the resolver return before it asks the platform, so the result does not
  // depend on the machine's name service.
  g_lookup_error = platform::kWsaHostNotFound;
  EXPECT_EQ(ImapConnect(client_, "no-such-host.invalid", 143), 11001u);
  EXPECT_EQ(g_lookups, 1);
  // Unlike 10061 and 10049, this code has no text of its own in the message; only the return value
  // tells the cause.
  EXPECT_STREQ(ImapGetLastErrorText(client_), "Error Connecting to server.");
  EXPECT_TRUE(log_.Contains("Error Connecting to server."));
}

TEST_F(ConnectTest, PortsOutsideTheRangeAreNotAnAddress) {
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", 0), 10049u);
  // In sixteen bits 65536 would become 0 and -1 would become 65535, a valid port. The range check
  // therefore has to see the full value before it is narrowed.
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", 65536), 10049u);
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", -1), 10049u);
}

TEST_F(ConnectTest, NullHostIsAMissingArgument) {
  EXPECT_EQ(ImapConnect(client_, nullptr, 143), 5u);
  // The argument is checked before anything is logged, so not even "Connecting to:" appears.
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ConnectTest, ANewFailureReplacesTheLastErrorText) {
  EXPECT_EQ(ImapConnect(client_, "", 143), 10049u);
  uint16_t port = wftest::UnusedLoopbackPort();
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", port), 10061u);
  EXPECT_STREQ(ImapGetLastErrorText(client_), "10061 Connection Refused.");
}

TEST_F(ConnectTest, ReconnectingClosesTheOldConnection) {
  FakeImapServer server;
  // One script serves both connections: the steps after AcceptNext belong to the second one.
  server.Send("* OK first\r\n").AcceptNext().Send("* OK second\r\n").WaitForClientClose();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_STREQ(client_->command_buffer, "* OK first");
  const uint32_t first_generation = client_->socket.generation();
  // There is no ImapDisconnect in between; the second connect has to drop the first connection
  // itself.
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_STREQ(client_->command_buffer, "* OK second");
  // The system may give out the same handle number twice, so the generation is what tells the new
  // socket from the old one.
  EXPECT_NE(client_->socket.generation(), first_generation);
  EXPECT_EQ(server.connections(), 2);
  ImapDisconnect(client_);
  ASSERT_TRUE(server.WaitDone(5000));
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(ConnectTest, DestroyingAConnectedClientClosesTheConnection) {
  FakeImapServer server;
  server.Send("* OK bye soon\r\n").WaitForClientClose();
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_EQ(ImapDestroyClient(client_), 0u);
  // The old handle is dead after the destroy, so it is replaced before the fixture's own clean-up
  // can use it.
  client_ = InvalidImapHandle();
  ASSERT_TRUE(server.WaitDone(5000));
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

}  // namespace

namespace {

TEST(HostNeedsLookup, LettersDecide) {
  struct Row {
    const char* host;
    bool lookup;
  } rows[] = {
      {"127.0.0.1", false}, {"", false},         {"1.2.3", false},         {"::1", false},
      {"127.0.0.1 ", false}, {"localhost", true}, {"mail.example.com", true}, {"1.2.3.x", true},
      {"\xe9t\xe9", true},  {"10.0.0.1e", true},
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    EXPECT_EQ(wfimap::HostNeedsLookup(rows[i].host), rows[i].lookup) << "row " << i << " " << rows[i].host;
  }
  EXPECT_FALSE(wfimap::HostNeedsLookup(nullptr));
}

}  // namespace
