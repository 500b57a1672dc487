// ImapConnect, ImapIsConnected and ImapDisconnect against the private
// Dovecot of tools/with-dovecot.sh (skipped without it).
#include <gtest/gtest.h>

#include <string>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/imap_client.h"
#include "imap/line_reader.h"
#include "support/dovecot_env.h"

namespace {

using wftest::EngineTest;

// Exercises connecting, exchanging bytes and disconnecting against a real IMAP server, with the
// client and log recorder that EngineTest sets up. Each test connects to the host and port in env,
// then reads the outcome from the client's state, the log or the connection's own line reader.
// EngineTest destroys the client afterwards, so a test may end while still connected.
class DovecotConnectTest : public EngineTest {};

TEST_F(DovecotConnectTest, ConnectsAndReadsTheGreeting) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ImapConnect(client_, env.host.c_str(), env.port), 0u);
  std::vector<std::string> lines = log_.lines();
  // Four lines of the client's own plus the greeting; an extra or missing one stops the test
  // before the indexed checks.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Connecting to:");
  EXPECT_EQ(lines[1], env.host);
  EXPECT_EQ(lines[2], "Connect returns 0, Getting response.");
  EXPECT_EQ(lines[3], "Server response:");
  EXPECT_EQ(lines[4].rfind("* OK", 0), 0u) << lines[4];
  EXPECT_EQ(std::string(client_->command_buffer), lines[4]);
  EXPECT_EQ(ImapIsConnected(client_), 1u);
  EXPECT_NE(ImapGetSocketHandle(client_), 0);
  EXPECT_EQ(ImapGetLastErrorText(client_), nullptr);

  ImapDisconnect(client_);
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  EXPECT_EQ(ImapGetSocketHandle(client_), 0);
}

TEST_F(DovecotConnectTest, TalksOverTheConnection) {
  // The transport alone: a raw CAPABILITY and its lines through a reader.
  WF_REQUIRE_DOVECOT(env);
  WithoutMonitor();
  ASSERT_EQ(ImapConnect(client_, env.host.c_str(), env.port), 0u);
  const char command[] = "a1 CAPABILITY\r\n";
  // sizeof counts the closing NUL, so one is taken off: 15 bytes go out.
  ASSERT_EQ(client_->socket.Send(command, sizeof(command) - 1), static_cast<int>(sizeof(command) - 1));
  LineReader& reader = client_->reader;
  bool capability = false;
  bool completed = false;
  // Untagged lines may precede the tagged one, so reading goes on until "a1 OK", for ten lines at
  // most. Any other tagged answer fails the test instead of looping.
  for (int i = 0; i < 10 && !completed; ++i) {
    wfbase::ByteText line = reader.ReadLine(10);
    ASSERT_TRUE(line) << "no line, error " << reader.last_error();
    std::string text = line.get();
    if (text.rfind("* CAPABILITY", 0) == 0) capability = true;
    if (text.rfind("a1 OK", 0) == 0) completed = true;
  }
  EXPECT_TRUE(capability);
  EXPECT_TRUE(completed);
}

TEST_F(DovecotConnectTest, ReconnectsAfterDisconnect) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ImapConnect(client_, env.host.c_str(), env.port), 0u);
  ImapDisconnect(client_);
  ASSERT_EQ(ImapConnect(client_, env.host.c_str(), env.port), 0u);
  EXPECT_EQ(ImapIsConnected(client_), 1u);
  // A second connect on a connected client replaces the connection.
  ASSERT_EQ(ImapConnect(client_, env.host.c_str(), env.port), 0u);
  EXPECT_EQ(ImapIsConnected(client_), 1u);
}

}  // namespace
