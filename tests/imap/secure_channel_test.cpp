// The secure-channel delegation of ImapSocket with a fake
// add-on table: each operation goes to its entry when the channel is
// active and the entry is set, else to the plain socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/imap_client.h"
#include "imap/line_reader.h"
#include "platform/error.h"

namespace {

using wfbase::ByteText;
using wftest::EngineTest;

// The add-on behind the table: serves `incoming` as decrypted data and
// records every call.
struct FakeAddOn {
  // Holds one text for each logged call, in call order, with the argument joined on for two
  // entries, such as "wait:5" or "nonblocking:1". Releases and unexpected calls are counted in
  // their own fields instead.
  std::vector<std::string> calls;
  // What AddOnConnect returns; 0 also sets connected to 1, and any other value sets it to 0.
  int connect_result = 0;
  std::string host;
  int timeout_ms = -1;
  intptr_t active = 0;
  int port = 0;
  intptr_t second = 0;
  std::string incoming;
  std::string sent;
  int last_error = 0;
  // Set by AddOnConnect from its result and cleared by AddOnClose, so ImapIsConnected can be
  // followed through a whole connection.
  int connected = 0;
  // Differs from the 0 that the plain socket gives without a connection, so a test can tell which
  // of the two answered.
  intptr_t socket_handle = 4242;
  int releases = 0;
  int unexpected = 0;

  // Compares the whole text, so "wait" would not match "wait:5". It tells neither how often nor in
  // what order an entry was called; use calls itself for that.
  bool Called(const std::string& name) const {
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }
};

// The table carries the add-on's address as an integer in its kContext entry. Casting it back lets
// plain functions reach the fixture's object without a global.
FakeAddOn* Self(intptr_t context) { return reinterpret_cast<FakeAddOn*>(context); }

int WF_SECURE_CALL AddOnSend(intptr_t context, const char* buffer, int length) {
  Self(context)->calls.push_back("send");
  Self(context)->sent.append(buffer, static_cast<size_t>(length));
  return length;
}

// Answers at once instead of waiting: 1 while data is left, 0 otherwise. The 0 stands for a
// timeout, so a test of a silent server costs no real seconds.
int WF_SECURE_CALL AddOnWaitReadable(intptr_t context, int seconds) {
  Self(context)->calls.push_back("wait:" + std::to_string(seconds));
  return Self(context)->incoming.empty() ? 0 : 1;
}

// Moves the first count bytes of incoming to the buffer and ends them with a zero byte. Callers
// must keep count within incoming and give a buffer with room for count + 1 bytes.
int Hand(FakeAddOn* self, char* buffer, size_t count) {
  std::memcpy(buffer, self->incoming.data(), count);
  buffer[count] = '\0';
  self->incoming.erase(0, count);
  return static_cast<int>(count);
}

int WF_SECURE_CALL AddOnReceiveLine(intptr_t context, char* buffer, int length) {
  FakeAddOn* self = Self(context);
  self->calls.push_back("receiveline");
  if (self->incoming.empty()) return 0;
  size_t end = self->incoming.find("\r\n");
  // The line is handed over with its CRLF: for "* OK secure ready\r\n" find gives 17 and count is
  // 19. Without a CRLF all that is left goes out, and in both cases length caps it.
  size_t count = end == std::string::npos ? self->incoming.size() : end + 2;
  return Hand(self, buffer, std::min(count, static_cast<size_t>(length)));
}

int WF_SECURE_CALL AddOnReceive(intptr_t context, char* buffer, int length) {
  FakeAddOn* self = Self(context);
  self->calls.push_back("receive");
  if (self->incoming.empty()) return 0;
  // Small pieces, so that literals take several receives.
  size_t count = std::min<size_t>({self->incoming.size(), static_cast<size_t>(length), 7});
  return Hand(self, buffer, count);
}

int WF_SECURE_CALL AddOnPollReadable(intptr_t context) {
  Self(context)->calls.push_back("poll");
  return Self(context)->incoming.empty() ? 0 : 1;
}

int WF_SECURE_CALL AddOnIsConnected(intptr_t context) {
  Self(context)->calls.push_back("isconnected");
  return Self(context)->connected;
}

void WF_SECURE_CALL AddOnSetNonBlocking(intptr_t context, int flag) {
  Self(context)->calls.push_back("nonblocking:" + std::to_string(flag));
}

intptr_t WF_SECURE_CALL AddOnSocketHandle(intptr_t context) {
  Self(context)->calls.push_back("sockethandle");
  return Self(context)->socket_handle;
}

void WF_SECURE_CALL AddOnClose(intptr_t context) {
  Self(context)->calls.push_back("close");
  Self(context)->connected = 0;
}

int WF_SECURE_CALL AddOnConnect(intptr_t context, const char* host, int timeout_ms, intptr_t active, int port,
                                intptr_t second) {
  FakeAddOn* self = Self(context);
  self->calls.push_back("connect");
  // A std::string must not be assigned a null pointer, so a null host is recorded as a text that
  // the tests' host names cannot match.
  self->host = host != nullptr ? host : "<null>";
  self->timeout_ms = timeout_ms;
  self->active = active;
  self->port = port;
  self->second = second;
  self->connected = self->connect_result == 0 ? 1 : 0;
  return self->connect_result;
}

// Counted, because TearDown asks for exactly one release and not just for some.
void WF_SECURE_CALL AddOnRelease(intptr_t context) { ++Self(context)->releases; }

int WF_SECURE_CALL AddOnLastError(intptr_t context) {
  Self(context)->calls.push_back("lasterror");
  return Self(context)->last_error;
}

// Entries 0, 3, 10, 11 and 16 are carried but never called.
void WF_SECURE_CALL AddOnUnexpected(intptr_t context) { ++Self(context)->unexpected; }

// Look-ups must never happen on the secure path (and no test here may
// reach the network).
int NoLookUp(const char*, uint32_t&) { return platform::kWsaHostNotFound; }

// Owns the fake add-on and the table that points to it. A test first changes the entries it needs,
// then installs the table and works through the client's public functions or its socket and
// reader.
class SecureChannelTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WithoutMonitor();  // the fake add-on is not made for two threads
    client_->socket.SetResolverForTesting(&NoLookUp);
    typedef SecureChannelTable T;
    // The casts hide the function types from the compiler, so each function's parameters and
    // calling convention must be kept in step with its table entry by hand.
    table_.entry[T::kSend] = reinterpret_cast<intptr_t>(&AddOnSend);
    table_.entry[T::kWaitReadable] = reinterpret_cast<intptr_t>(&AddOnWaitReadable);
    table_.entry[T::kReceiveLine] = reinterpret_cast<intptr_t>(&AddOnReceiveLine);
    table_.entry[T::kReceive] = reinterpret_cast<intptr_t>(&AddOnReceive);
    table_.entry[T::kPollReadable] = reinterpret_cast<intptr_t>(&AddOnPollReadable);
    table_.entry[T::kIsConnected] = reinterpret_cast<intptr_t>(&AddOnIsConnected);
    table_.entry[T::kSetNonBlocking] = reinterpret_cast<intptr_t>(&AddOnSetNonBlocking);
    table_.entry[T::kSocketHandle] = reinterpret_cast<intptr_t>(&AddOnSocketHandle);
    table_.entry[T::kClose] = reinterpret_cast<intptr_t>(&AddOnClose);
    table_.entry[T::kConnect] = reinterpret_cast<intptr_t>(&AddOnConnect);
    table_.entry[T::kRelease] = reinterpret_cast<intptr_t>(&AddOnRelease);
    table_.entry[T::kLastError] = reinterpret_cast<intptr_t>(&AddOnLastError);
    for (int unused : {0, 3, 10, 11, 16}) table_.entry[unused] = reinterpret_cast<intptr_t>(&AddOnUnexpected);
    table_.entry[T::kContext] = reinterpret_cast<intptr_t>(&addon_);
  }
  // Since one release is demanded here, each test of this fixture has to install the table
  // successfully; otherwise releases stays 0 and the test fails at its end.
  void TearDown() override {
    EngineTest::TearDown();  // destroys the client: the add-on is released
    EXPECT_EQ(addon_.unexpected, 0);
    EXPECT_EQ(addon_.releases, 1);
  }
  // The first value switches the channel on or off, the second is handed on to the connect entry.
  // A failed assertion leaves only this helper, not the calling test.
  void Install(intptr_t active = 1, intptr_t second = 77) {
    intptr_t values[2] = {active, second};
    ASSERT_EQ(ImapSetSecureChannel(client_, &table_, values), 0u);
  }

  // Declared before the client's destruction in TearDown matters: members
  // outlive TearDown.
  FakeAddOn addon_;
  SecureChannelTable table_{};
};

// With the channel active, a missing connect entry is an error and does not fall back to a plain
// connection. The number comes from the kLastError entry and shows up in the error text, the log
// and ImapGetSecureError.
TEST_F(SecureChannelTest, NoConnectEntryGives20WithTheAddOnsError) {
  table_.entry[SecureChannelTable::kConnect] = 0;
  addon_.last_error = 4711;
  Install();
  EXPECT_EQ(ImapConnect(client_, "mail.example.com", 993), 20u);
  ASSERT_NE(ImapGetLastErrorText(client_), nullptr);
  EXPECT_STREQ(ImapGetLastErrorText(client_), "4711 SSL Error See SSLError Object.");
  std::vector<std::string> expected = {"Connecting to:", "mail.example.com", "4711 SSL Error See SSLError Object."};
  EXPECT_EQ(log_.lines(), expected);
  EXPECT_EQ(ImapGetSecureError(client_), 4711u);
}

TEST_F(SecureChannelTest, ConnectAndGreetingGoThroughTheAddOn) {
  addon_.incoming = "* OK secure ready\r\n";
  Install(1, 77);
  ImapSetTimeout(client_, 12);
  ASSERT_EQ(ImapConnect(client_, "mail.example.com", 993), 0u);
  EXPECT_EQ(addon_.host, "mail.example.com");
  // The client's timeout is in seconds and the entry's in milliseconds: 12 becomes 12000.
  EXPECT_EQ(addon_.timeout_ms, 12000);
  EXPECT_EQ(addon_.active, 1);
  EXPECT_EQ(addon_.port, 993);
  EXPECT_EQ(addon_.second, 77);
  EXPECT_TRUE(addon_.Called("receiveline"));
  // The greeting is logged without the CRLF that AddOnReceiveLine handed over.
  std::vector<std::string> expected = {"Connecting to:", "mail.example.com", "Connect returns 0, Getting response.",
                                       "Server response:", "* OK secure ready"};
  EXPECT_EQ(log_.lines(), expected);
  EXPECT_EQ(ImapGetSecureError(client_), 0u);

  EXPECT_EQ(ImapIsConnected(client_), 1u);
  EXPECT_TRUE(addon_.Called("isconnected"));
  EXPECT_EQ(ImapGetSocketHandle(client_), 4242);
  ImapDisconnect(client_);
  EXPECT_TRUE(addon_.Called("close"));
  // AddOnClose has cleared connected, so the same isconnected entry that answered 1 above now
  // answers 0.
  EXPECT_EQ(ImapIsConnected(client_), 0u);
}

// A code such as 5000 is returned unchanged with the general error text. Only the second code, 20,
// brings the add-on's own error number into the text.
TEST_F(SecureChannelTest, AConnectEntryErrorIsPassedOn) {
  addon_.connect_result = 5000;
  Install();
  EXPECT_EQ(ImapConnect(client_, "mail.example.com", 993), 5000u);
  EXPECT_STREQ(ImapGetLastErrorText(client_), "Error Connecting to server.");
  // The same client tries again after the failure, so this also shows that the new error text
  // replaces the old one.
  addon_.connect_result = 20;
  addon_.last_error = 99;
  EXPECT_EQ(ImapConnect(client_, "mail.example.com", 993), 20u);
  EXPECT_STREQ(ImapGetLastErrorText(client_), "99 SSL Error See SSLError Object.");
  EXPECT_EQ(ImapGetSecureError(client_), 99u);
}

// The connect entry succeeds, but incoming is empty, so no greeting can arrive. The client reports
// the Winsock timeout code and closes the channel it had opened.
TEST_F(SecureChannelTest, NoGreetingFromTheAddOnGives10060) {
  Install();
  EXPECT_EQ(ImapConnect(client_, "mail.example.com", 993), 10060u);
  EXPECT_TRUE(addon_.Called("close"));
}

TEST_F(SecureChannelTest, ReadersUseTheAddOnsWaitReceiveAndPoll) {
  // Connecting uses up the greeting; the other lines stay in incoming for the reader calls below.
  addon_.incoming = "* OK secure\r\n* 1 EXISTS\r\n* 2 FETCH (RFC822 {20}\r\n0123456789abcdefghij)\r\n";
  Install();
  ASSERT_EQ(ImapConnect(client_, "mail.example.com", 993), 0u);
  // Drops the calls made while connecting, so that front() is the first call of the ReadLine
  // below.
  addon_.calls.clear();
  LineReader& reader = client_->reader;
  ByteText line = reader.ReadLine(5);
  ASSERT_TRUE(line);
  EXPECT_STREQ(line.get(), "* 1 EXISTS");
  EXPECT_EQ(addon_.calls.front(), "wait:5");
  EXPECT_TRUE(addon_.Called("receive"));
  line = reader.ReadLine(0);
  ASSERT_TRUE(line);
  EXPECT_STREQ(line.get(), "* 2 FETCH (RFC822 {20}");
  // Calls still holds those of the first ReadLine, so this shows that polling took place, not
  // which of the two reads did it.
  EXPECT_TRUE(addon_.Called("poll"));
  // At no more than 7 bytes a receive, 20 bytes need at least three, and the reader has to join
  // them. It must stop exactly at 20, or the ")" read next would be lost.
  ByteText literal = reader.ReadLiteral(20);
  ASSERT_TRUE(literal);
  EXPECT_STREQ(literal.get(), "0123456789abcdefghij");
  line = reader.ReadLine(0);
  ASSERT_TRUE(line);
  EXPECT_STREQ(line.get(), ")");
}

// Nothing is connected here: an active channel alone is enough to route these calls to the add-on.
TEST_F(SecureChannelTest, SendAndNonBlockingGoThroughTheAddOn) {
  Install();
  EXPECT_EQ(client_->socket.Send("a1 NOOP\r\n", 9), 9);
  EXPECT_EQ(addon_.sent, "a1 NOOP\r\n");
  client_->socket.SetNonBlocking(true);
  client_->socket.SetNonBlocking(false);
  EXPECT_TRUE(addon_.Called("nonblocking:1"));
  EXPECT_TRUE(addon_.Called("nonblocking:0"));
}

// The table is fully set, yet an active value of 0 keeps all logged entries unused. The unused
// loopback port refuses the connection, which gives 10061.
TEST_F(SecureChannelTest, AnInactiveChannelIsPlain) {
  Install(0, 77);
  uint16_t port = wftest::UnusedLoopbackPort();
  // A numeric address is needed: the test resolver fails each look-up, and the result would then
  // not be 10061.
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", port), 10061u);
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  EXPECT_EQ(ImapGetSecureError(client_), 0u);
  EXPECT_TRUE(addon_.calls.empty());
}

TEST_F(SecureChannelTest, NullValuesMeanAPlainConnection) {
  ASSERT_EQ(ImapSetSecureChannel(client_, &table_, nullptr), 0u);
  EXPECT_FALSE(client_->socket.SecureActive());
  uint16_t port = wftest::UnusedLoopbackPort();
  EXPECT_EQ(ImapConnect(client_, "127.0.0.1", port), 10061u);
  EXPECT_TRUE(addon_.calls.empty());
}

// The call succeeds but neither switches the channel off nor releases the add-on, as SecureActive
// and the single release counted in TearDown show.
TEST_F(SecureChannelTest, ANullTableChangesNothing) {
  addon_.incoming = "* OK secure\r\n";
  Install();
  ASSERT_EQ(ImapSetSecureChannel(client_, nullptr, nullptr), 0u);
  EXPECT_TRUE(client_->socket.SecureActive());
  ASSERT_EQ(ImapConnect(client_, "mail.example.com", 993), 0u);
  EXPECT_TRUE(addon_.Called("connect"));
}

// The fallback is decided for each entry on its own. The connection runs through the add-on and
// its connected is 1, yet the two cleared entries are answered by the plain socket, which has no
// connection.
TEST_F(SecureChannelTest, AnUnsetEntryFallsBackToThePlainSocket) {
  addon_.incoming = "* OK secure\r\n";
  table_.entry[SecureChannelTable::kIsConnected] = 0;
  table_.entry[SecureChannelTable::kSocketHandle] = 0;
  Install();
  ASSERT_EQ(ImapConnect(client_, "mail.example.com", 993), 0u);
  EXPECT_EQ(ImapIsConnected(client_), 0u);  // the plain flag: no plain connection
  EXPECT_EQ(ImapGetSocketHandle(client_), 0);
  EXPECT_FALSE(addon_.Called("isconnected"));
}

// The release depends on the table having been installed, not on the channel being active or ever
// connected.
TEST_F(SecureChannelTest, ReleasedOnDestructionEvenWhenInactive) {
  ASSERT_EQ(ImapSetSecureChannel(client_, &table_, nullptr), 0u);
  // TearDown checks the one release.
}

}  // namespace
