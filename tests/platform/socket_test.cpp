// platform/socket.h on both backends: the dotted parser, look-up, connect,
// send and receive, time-outs, non-blocking mode, readiness, and (POSIX)
// the errno to Winsock mapping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "support/fake_imap_server.h"

#ifndef _WIN32
#include <cerrno>
#include <netdb.h>

#include "platform/posix/socket_errors.h"
#endif

namespace {

using platform::StreamSocket;
using wftest::FakeImapServer;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change to the wall clock during a test cannot upset the time limits.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The result is in the form Connect takes. A parse failure is recorded by EXPECT, which does not
// return, so the caller then gets whatever address holds.
uint32_t Loopback() {
  uint32_t address = 0;
  EXPECT_EQ(platform::ParseDottedIPv4("127.0.0.1", address), 0);
  return address;
}

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(platform::SocketLibraryStartup(), 0); }
  void TearDown() override { platform::SocketLibraryCleanup(); }

  // A socket connected to the server (started here).
  void Connect(FakeImapServer& server, StreamSocket& socket) {
    // A failed ASSERT returns from this helper only, not from the test that called it. The tests
    // queue the server's script before calling, as the server starts running here.
    ASSERT_TRUE(server.Start()) << server.error();
    ASSERT_EQ(socket.Create(), 0);
    ASSERT_EQ(socket.Connect(Loopback(), server.port()), 0);
  }
};

// One row of the parser table. bytes holds the four parts in the order they lie in memory and is
// not looked at when valid is false.
struct DottedCase {
  const char* text;
  bool valid;
  unsigned char bytes[4];
};

TEST(ParseDottedIPv4, Table) {
  const DottedCase cases[] = {
      {"127.0.0.1", true, {127, 0, 0, 1}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"10.20.30.40", true, {10, 20, 30, 40}},
      {"010.001.000.009", true, {10, 1, 0, 9}},  // leading zeros are decimal
      {"", false, {}},
      {"1.2.3", false, {}},
      {"1.2.3.4.5", false, {}},
      {"256.0.0.1", false, {}},
      {"1.2.3.256", false, {}},
      {"1..2.3", false, {}},
      {".1.2.3", false, {}},
      {"1.2.3.", false, {}},
      {"1.2.3.4 ", false, {}},
      {" 1.2.3.4", false, {}},
      {"1.2.3.0004", false, {}},
      {"0x7f.0.0.1", false, {}},
      {"127.1", false, {}},
      {"a.b.c.d", false, {}},
      {"1.2.3.4:143", false, {}},
      {"-1.2.3.4", false, {}},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const DottedCase& c = cases[i];
    uint32_t address = 0x5a5a5a5a;
    int rc = platform::ParseDottedIPv4(c.text, address);
    if (c.valid) {
      EXPECT_EQ(rc, 0) << "row " << i << " \"" << c.text << "\"";
      EXPECT_EQ(std::memcmp(&address, c.bytes, 4), 0) << "row " << i;
    } else {
      EXPECT_EQ(rc, platform::kWsaEAddrNotAvail) << "row " << i << " \"" << c.text << "\"";
      EXPECT_EQ(address, 0x5a5a5a5au) << "row " << i;  // untouched
    }
  }
  // Null text gets the same code as malformed text.
  uint32_t address = 0;
  EXPECT_EQ(platform::ParseDottedIPv4(nullptr, address), platform::kWsaEAddrNotAvail);
}

TEST_F(SocketTest, LocalhostResolves) {
  uint32_t address = 0;
  ASSERT_EQ(platform::ResolveHostIPv4("localhost", address), 0);
  unsigned char bytes[4];
  std::memcpy(bytes, &address, 4);
  // All of 127.x.x.x is loopback, so only the first byte is fixed.
  EXPECT_EQ(bytes[0], 127);
  // A null host name gives kWsaEInval, unlike the parser, which gives kWsaEAddrNotAvail for null.
  EXPECT_EQ(platform::ResolveHostIPv4(nullptr, address), platform::kWsaEInval);
}

TEST_F(SocketTest, StartupAndCleanupAreCounted) {
  // With the call in SetUp the count goes 1, 2, 3 and then back to 1, which leaves the last
  // cleanup to TearDown.
  ASSERT_EQ(platform::SocketLibraryStartup(), 0);
  ASSERT_EQ(platform::SocketLibraryStartup(), 0);
  platform::SocketLibraryCleanup();
  platform::SocketLibraryCleanup();
  // Still started once (by SetUp): a socket can be made.
  StreamSocket socket;
  EXPECT_EQ(socket.Create(), 0);
}

TEST_F(SocketTest, ARefusedConnectGives10061) {
  uint16_t port = wftest::UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  StreamSocket socket;
  ASSERT_EQ(socket.Create(), 0);
  EXPECT_TRUE(socket.IsOpen());
  EXPECT_NE(socket.handle(), 0u);
  // The limit separates a refusal by the system from a connect that got no answer and ran into a
  // time-out.
  Clock::time_point start = Clock::now();
  EXPECT_EQ(socket.Connect(Loopback(), port), platform::kWsaEConnRefused);
  EXPECT_EQ(platform::LastSocketError(), platform::kWsaEConnRefused);
  EXPECT_LT(SecondsSince(start), 3.0);
}

TEST_F(SocketTest, OperationsOnAClosedSocketFail) {
  StreamSocket socket;
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_EQ(socket.handle(), 0u);
  char buffer[4];
  // Calls that return a count or a state report failure as -1 and leave the code in
  // LastSocketError; the calls further down that return a status give the code itself.
  EXPECT_EQ(socket.Send("x", 1), -1);
  EXPECT_EQ(platform::LastSocketError(), platform::kWsaENotSock);
  EXPECT_EQ(socket.Receive(buffer, 4), -1);
  EXPECT_EQ(socket.WaitReadable(0), -1);
  EXPECT_EQ(socket.SetNonBlocking(true), platform::kWsaENotSock);
  EXPECT_EQ(socket.SetReceiveTimeout(10), platform::kWsaENotSock);
  // The port does not matter: the call fails for want of a socket before anything is contacted.
  EXPECT_EQ(socket.Connect(Loopback(), 143), platform::kWsaENotSock);
  socket.Close();  // harmless
}

TEST_F(SocketTest, SendAndReceive) {
  FakeImapServer server;
  // The script runs in this order: greet, wait for the command, answer, wait for the client to
  // close. Expect takes the line without the CR LF that the client sends after it.
  server.Send("* OK hello\r\n").Expect("a1 NOOP").Send("a1 OK done\r\n").WaitForClientClose();
  StreamSocket socket;
  Connect(server, socket);
  // The limit is in microseconds, so this waits up to five seconds.
  ASSERT_EQ(socket.WaitReadable(5000000), 1);
  char buffer[64] = {};
  // Asks for exactly the greeting's length, 10 characters plus CR LF.
  int got = socket.Receive(buffer, 12);
  ASSERT_GT(got, 0);
  std::string text(buffer, static_cast<size_t>(got));
  // TCP may deliver the greeting in pieces. If 5 bytes came first, the next call asks for the
  // remaining 7. Waiting before each Receive keeps a lost remainder from blocking the test for
  // good.
  while (text.size() < 12 && socket.WaitReadable(5000000) == 1) {
    got = socket.Receive(buffer, 12 - static_cast<int>(text.size()));
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_EQ(text, "* OK hello\r\n");
  EXPECT_EQ(socket.Send("a1 NOOP\r\n", 9), 9);
  ASSERT_EQ(socket.WaitReadable(5000000), 1);
  got = socket.Receive(buffer, sizeof(buffer) - 1);
  EXPECT_GT(got, 0);
  // Must come before WaitDone: the script's last step waits for this close, so in the other order
  // the wait would run out.
  socket.Close();
  ASSERT_TRUE(server.WaitDone(5000));
  // The message with [0] is evaluated only when the check fails, so there is an entry to print.
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(SocketTest, AReceiveTimeOutGives10060) {
  FakeImapServer server;
  // The server keeps the connection open and sends nothing, so only the time-out can end the
  // Receive.
  server.HoldSilent();
  StreamSocket socket;
  Connect(server, socket);
  ASSERT_EQ(socket.SetReceiveTimeout(300), 0);
  char buffer[16];
  Clock::time_point start = Clock::now();
  EXPECT_EQ(socket.Receive(buffer, sizeof(buffer)), -1);
  EXPECT_EQ(platform::LastSocketError(), platform::kWsaETimedOut);
  double took = SecondsSince(start);
  // The lower bound sits below the 300 ms asked for to allow for coarse system timers; it still
  // rules out a Receive that returns at once.
  EXPECT_GE(took, 0.2);
  EXPECT_LT(took, 3.0);
}

TEST_F(SocketTest, NonBlockingReceiveWithNothingGives10035) {
  FakeImapServer server;
  server.HoldSilent();
  StreamSocket socket;
  Connect(server, socket);
  // A long receive time-out is set on purpose. If non-blocking mode did not take effect, Receive
  // would wait five seconds and give 10060, failing both checks below.
  ASSERT_EQ(socket.SetReceiveTimeout(5000), 0);
  ASSERT_EQ(socket.SetNonBlocking(true), 0);
  EXPECT_TRUE(socket.non_blocking());
  char buffer[16];
  Clock::time_point start = Clock::now();
  EXPECT_EQ(socket.Receive(buffer, sizeof(buffer)), -1);
  EXPECT_EQ(platform::LastSocketError(), platform::kWsaEWouldBlock);
  EXPECT_LT(SecondsSince(start), 1.0);
  ASSERT_EQ(socket.SetNonBlocking(false), 0);
  EXPECT_FALSE(socket.non_blocking());
}

TEST_F(SocketTest, WaitReadable) {
  FakeImapServer server;
  // The first pause outlasts the 0 and 50 ms waits below, so both find nothing to read.
  server.Pause(300).Send("x").Pause(100).Close();
  StreamSocket socket;
  Connect(server, socket);
  // A marker value, checked after the waits to show that they left the last error alone.
  platform::SetLastSocketError(1234);
  EXPECT_EQ(socket.WaitReadable(0), 0);  // only looks
  Clock::time_point start = Clock::now();
  EXPECT_EQ(socket.WaitReadable(50000), 0);  // 50 ms
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_EQ(platform::LastSocketError(), 1234);  // a time-out sets no error
  EXPECT_EQ(socket.WaitReadable(-1), 1);         // no limit: the "x" comes
  char buffer[4];
  EXPECT_EQ(socket.Receive(buffer, 4), 1);
  EXPECT_EQ(socket.WaitReadable(5000000), 1);  // the end of the stream is readable
  // Zero bytes, not -1, marks the orderly end of the stream.
  EXPECT_EQ(socket.Receive(buffer, 4), 0);
}

TEST_F(SocketTest, SendingToAClosedPeerFailsWithoutASignal) {
  FakeImapServer server;
  server.Close();
  StreamSocket socket;
  Connect(server, socket);
  ASSERT_TRUE(server.WaitDone(5000));
  // Gives the server's close time to reach this side before the first Send.
  platform::SleepMs(50);
  const std::string block(16384, 'x');
  int result = 0;
  // The first sends can still succeed, since the system only buffers the data; a later one fails
  // once the peer's reset has come back. The loop stops at the first failure, or after 200 blocks,
  // about 3.2 MB.
  for (int i = 0; i < 200 && result >= 0; ++i) {
    result = socket.Send(block.data(), static_cast<int>(block.size()));
    if (result >= 0) platform::SleepMs(1);
  }
  ASSERT_EQ(result, -1);  // still running: no SIGPIPE
  int error = platform::LastSocketError();
  // Which code appears depends on the system and on timing, so each way of reporting a lost
  // connection is accepted.
  EXPECT_TRUE(error == platform::kWsaEConnReset || error == platform::kWsaEConnAborted ||
              error == platform::kWsaEShutdown)
      << error;
}

TEST_F(SocketTest, CreateClosesAnOpenSocketFirst) {
  StreamSocket socket;
  ASSERT_EQ(socket.Create(), 0);
  ASSERT_EQ(socket.Create(), 0);
  EXPECT_TRUE(socket.IsOpen());
  // One Close is enough after two Creates, as the object holds one socket at a time.
  socket.Close();
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_EQ(socket.handle(), 0u);
}

#ifndef _WIN32
struct ErrnoCase {
  int error;
  bool non_blocking;
  int winsock;
};

// EAGAIN is the one error listed with both modes: on a blocking socket it means the receive
// time-out ran out (10060), on a non-blocking one that nothing is ready (10035). EDOM stands for
// an errno without a mapping of its own and gives the fallback 10107.
TEST(SocketErrorFromErrno, Table) {
  const ErrnoCase cases[] = {
      {ECONNREFUSED, false, 10061}, {EADDRNOTAVAIL, false, 10049}, {ETIMEDOUT, false, 10060},
      {EAGAIN, false, 10060},       {EAGAIN, true, 10035},         {EWOULDBLOCK, true, 10035},
      {ECONNRESET, false, 10054},   {EPIPE, false, 10054},         {ENOTCONN, false, 10057},
      {EHOSTUNREACH, false, 10065}, {ENETUNREACH, false, 10051},   {EINVAL, false, 10022},
      {EINPROGRESS, true, 10036},   {EADDRINUSE, false, 10048},    {ECONNABORTED, false, 10053},
      {EMFILE, false, 10024},       {ENOBUFS, false, 10055},       {EBADF, false, 10038},
      {ENOTSOCK, false, 10038},     {EACCES, false, 10013},        {EINTR, false, 10004},
      {EISCONN, false, 10056},      {ENETDOWN, false, 10050},      {EMSGSIZE, false, 10040},
      {EDOM, false, 10107},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    EXPECT_EQ(platform::posix::SocketErrorFromErrno(cases[i].error, cases[i].non_blocking), cases[i].winsock)
        << "row " << i;
  }
}

// The second argument is an errno and counts when the first is EAI_SYSTEM: ECONNREFUSED then gives
// 10061, as in the errno table.
TEST(SocketErrorFromAddrInfo, Table) {
  using platform::posix::SocketErrorFromAddrInfo;
  EXPECT_EQ(SocketErrorFromAddrInfo(0, 0), 0);
  EXPECT_EQ(SocketErrorFromAddrInfo(EAI_NONAME, 0), 11001);
  EXPECT_EQ(SocketErrorFromAddrInfo(EAI_AGAIN, 0), 11002);
  EXPECT_EQ(SocketErrorFromAddrInfo(EAI_FAIL, 0), 11003);
#ifdef EAI_NODATA
  // Not every system defines this code, so the row is compiled only where it exists.
  EXPECT_EQ(SocketErrorFromAddrInfo(EAI_NODATA, 0), 11004);
#endif
  EXPECT_EQ(SocketErrorFromAddrInfo(EAI_MEMORY, 0), 10055);
  EXPECT_EQ(SocketErrorFromAddrInfo(EAI_SYSTEM, ECONNREFUSED), 10061);
}
#endif

}  // namespace
