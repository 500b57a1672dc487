// StreamSocket::SetNoDelay on both backends, read back with the system's
// own getsockopt.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include "platform/error.h"
#include "platform/socket.h"
#include "support/fake_imap_server.h"

namespace {

using platform::StreamSocket;

// 1 when TCP_NODELAY is on, 0 when off, -1 when it cannot be read.
int NoDelayOf(const StreamSocket& socket) {
#ifdef _WIN32
  // Winsock takes the option value as a char pointer, so the buffer is raw bytes the size of a
  // BOOL.
  char value[sizeof(BOOL)] = {};
  int length = sizeof(value);
  if (getsockopt(static_cast<SOCKET>(socket.handle()), IPPROTO_TCP, TCP_NODELAY, value, &length) != 0) {
    return -1;
  }
  // Looks only at the bytes the call reported through length, so the answer is right whether the
  // system fills one byte or the whole BOOL.
  for (int i = 0; i < length; ++i) {
    if (value[i] != 0) return 1;
  }
  return 0;
#else
  int value = 0;
  socklen_t length = sizeof(value);
  if (getsockopt(static_cast<int>(socket.handle()), IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0) {
    return -1;
  }
  // Folds whatever nonzero value the system reports for "on" into 1, so the tests can compare with
  // an exact number.
  return value != 0 ? 1 : 0;
#endif
}

class SocketNoDelayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(platform::SocketLibraryStartup(), 0); }
  void TearDown() override { platform::SocketLibraryCleanup(); }
};

TEST_F(SocketNoDelayTest, TheOptionIsSetAndClearedOnANewSocket) {
  StreamSocket socket;
  ASSERT_EQ(socket.Create(), 0);
  EXPECT_EQ(NoDelayOf(socket), 0);  // the system's default
  EXPECT_EQ(socket.SetNoDelay(true), 0);
  EXPECT_EQ(NoDelayOf(socket), 1);
  EXPECT_EQ(socket.SetNoDelay(false), 0);
  EXPECT_EQ(NoDelayOf(socket), 0);
}

// The option is set before Connect and read after it, which shows that connecting does not reset
// it.
TEST_F(SocketNoDelayTest, TheOptionHoldsOnceConnected) {
  wftest::FakeImapServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  uint32_t loopback = 0;
  ASSERT_EQ(platform::ParseDottedIPv4("127.0.0.1", loopback), 0);
  StreamSocket socket;
  ASSERT_EQ(socket.Create(), 0);
  ASSERT_EQ(socket.SetNoDelay(true), 0);
  ASSERT_EQ(socket.Connect(loopback, server.port()), 0);
  EXPECT_EQ(NoDelayOf(socket), 1);
  socket.Close();
  server.Stop();
}

// Create is not called here, so there is no system socket behind the object. The code must come
// back both as the return value and through LastSocketError.
TEST_F(SocketNoDelayTest, AClosedSocketGives10038) {
  StreamSocket socket;
  EXPECT_EQ(socket.SetNoDelay(true), platform::kWsaENotSock);
  EXPECT_EQ(platform::LastSocketError(), platform::kWsaENotSock);
}

}  // namespace
