// Connect, IsConnected and Disconnect: argument errors, a refused
// connection, and a real server (the Dovecot fixture on 127.0.0.1).
#include <gtest/gtest.h>

#include "com_test_support.h"
#include "support/dovecot_env.h"

namespace comtest {
namespace {

class ConnectTest : public testing::Test {
 protected:
  void SetUp() override {
    object_ = CreateMain();
    ASSERT_TRUE(object_);
  }
  // Keeps the two kinds of outcome apart: the HRESULT is checked here against the expected one,
  // while the component's own result goes back to the test. A refused connection is S_OK with
  // 10061. A result of -1 means that nothing was written.
  long Connect(const wchar_t* host, HRESULT expected = S_OK) {
    Bstr server(host);
    long result = -1;
    EXPECT_EQ(expected, object_->Connect(server.get(), &result));
    return result;
  }
  long IsConnected() {
    long connected = -1;
    EXPECT_EQ(S_OK, object_->IsConnected(&connected));
    return connected;
  }
  std::wstring LastError() {
    Bstr text;
    EXPECT_EQ(S_OK, object_->GetLastErrorString(text.put()));
    return text.str();
  }
  Ptr<IWFIMAP4> object_;
};

TEST_F(ConnectTest, NullServerIsAMissingArgument) {
  long result = -1;
  EXPECT_EQ(E_INVALIDARG, object_->Connect(nullptr, &result));
  // The result is written even though the call fails, so a client that looks only at the result
  // still sees an error.
  EXPECT_EQ(5, result);
  EXPECT_EQ(0, IsConnected());
  // The failure is described to the client.
  Ptr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's error object and clears it, so it can be fetched once.
  // The IsConnected call above must leave it in place.
  ASSERT_EQ(S_OK, GetErrorInfo(0, info.put()));
  Bstr source;
  ASSERT_EQ(S_OK, info->GetSource(source.put()));
  EXPECT_EQ(L"Wrenfold.IMAP4", source.str());
}

TEST_F(ConnectTest, NullResultPointer) {
  Bstr server(L"127.0.0.1");
  EXPECT_EQ(E_POINTER, object_->Connect(server.get(), nullptr));
  EXPECT_EQ(E_POINTER, object_->IsConnected(nullptr));
  EXPECT_EQ(E_POINTER, object_->Disconnect(nullptr));
  EXPECT_EQ(E_POINTER, object_->GetSocketHandle(nullptr));
}

TEST_F(ConnectTest, RefusedPortGivesTheSocketErrorAndItsText) {
  const int port = UnusedLoopbackPort();
  ASSERT_NE(0, port);
  ASSERT_EQ(S_OK, object_->put_MailPort(port));
  // 10061 is WSAECONNREFUSED, the Winsock code passed through unchanged. The error text repeats
  // the number in front of its words.
  EXPECT_EQ(10061, Connect(L"127.0.0.1"));
  EXPECT_EQ(L"10061 Connection Refused.", LastError());
  EXPECT_EQ(0, IsConnected());
  // MailPort is only read, never changed, by Connect.
  long stored = 0;
  ASSERT_EQ(S_OK, object_->get_MailPort(&stored));
  EXPECT_EQ(port, stored);
}

TEST_F(ConnectTest, DisconnectWithoutConnection) {
  long result = -1;
  // Having nothing to close counts as success, in the HRESULT and in the result.
  EXPECT_EQ(S_OK, object_->Disconnect(&result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(0, IsConnected());
}

TEST_F(ConnectTest, ConnectsAndDisconnects) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(S_OK, object_->put_MailPort(env.port));
  ASSERT_EQ(0, Connect(Widen(env.host).c_str()));
  EXPECT_EQ(1, IsConnected());
  long socket_handle = 0;
  ASSERT_EQ(S_OK, object_->GetSocketHandle(&socket_handle));
  EXPECT_NE(0, socket_handle);
  // INVALID_SOCKET becomes -1 when it is held in a long, so both values that could mean "no
  // socket" are ruled out.
  EXPECT_NE(-1, socket_handle);

  long result = -1;
  ASSERT_EQ(S_OK, object_->Disconnect(&result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(0, IsConnected());
}

TEST_F(ConnectTest, ConnectWhileConnectedStartsAFreshConnection) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(S_OK, object_->put_MailPort(env.port));
  ASSERT_EQ(0, Connect(Widen(env.host).c_str()));
  // No Disconnect comes between the two calls, so the second one has to deal with the open
  // connection itself.
  ASSERT_EQ(0, Connect(Widen(env.host).c_str()));
  EXPECT_EQ(1, IsConnected());

  // A failed Connect has closed the old connection first.
  const int unused = UnusedLoopbackPort();
  ASSERT_EQ(S_OK, object_->put_MailPort(unused));
  EXPECT_EQ(10061, Connect(L"127.0.0.1"));
  EXPECT_EQ(0, IsConnected());
}

TEST_F(ConnectTest, OnlyTheLowSixteenBitsOfMailPortAreThePort) {
  WF_REQUIRE_DOVECOT(env);
  // With a server on port 143, for example, the property becomes 65679, which is 0x1008F. Its low
  // sixteen bits are 0x008F, which is 143 again.
  ASSERT_EQ(S_OK, object_->put_MailPort(65536 + env.port));
  EXPECT_EQ(0, Connect(Widen(env.host).c_str()));
  EXPECT_EQ(1, IsConnected());
}

TEST_F(ConnectTest, ObjectReleasedWhileConnected) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(S_OK, object_->put_MailPort(env.port));
  ASSERT_EQ(0, Connect(Widen(env.host).c_str()));
  // This drops the test's only reference while the socket is still open. S_OK from the component
  // then shows that the open connection keeps neither the object nor the module in use.
  object_.reset();
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

}  // namespace
}  // namespace comtest
