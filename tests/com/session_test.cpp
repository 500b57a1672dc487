// Login, ProxyAuth, Logout and Noop against the Dovecot fixture, and
// their argument errors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "com_test_support.h"
#include "event_sink.h"
#include "support/dovecot_env.h"
#include "support/fake_imap_server.h"

namespace comtest {
namespace {

// Every test gets a main object of its own, so no connection or setting passes from one test to
// the next. The helpers check the HRESULT themselves and return only the long result, which
// carries the command's outcome.
class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    object_ = CreateMain();
    ASSERT_TRUE(object_);
  }
  long Connect(const wftest::DovecotEnv& env) {
    EXPECT_EQ(S_OK, object_->put_MailPort(env.port));
    Bstr host(Widen(env.host));
    // Starts at -1, so a method that writes nothing cannot be taken for success, which is 0.
    long result = -1;
    EXPECT_EQ(S_OK, object_->Connect(host.get(), &result));
    return result;
  }
  long Login(const std::string& user, const std::string& password) {
    Bstr u(Widen(user)), p(Widen(password));
    long result = -1;
    EXPECT_EQ(S_OK, object_->Login(u.get(), p.get(), &result));
    return result;
  }
  // Serves the methods whose only parameter is the long result, such as Noop, Logout and
  // IsConnected.
  long Call(HRESULT (STDMETHODCALLTYPE IWFIMAP4::*member)(long*)) {
    long result = -1;
    EXPECT_EQ(S_OK, (object_.get()->*member)(&result));
    return result;
  }
  Ptr<IWFIMAP4> object_;
};

TEST_F(SessionTest, NullArgumentsAreInvalidAndSetNoResult) {
  Bstr text(L"x");
  long result = -1;
  EXPECT_EQ(E_INVALIDARG, object_->Login(nullptr, text.get(), &result));
  EXPECT_EQ(0, result);
  // Set back before each call, so the 0 that follows proves this call wrote it.
  result = -1;
  EXPECT_EQ(E_INVALIDARG, object_->Login(text.get(), nullptr, &result));
  EXPECT_EQ(0, result);
  result = -1;
  EXPECT_EQ(E_INVALIDARG, object_->ProxyAuth(nullptr, text.get(), &result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(E_POINTER, object_->Login(text.get(), text.get(), nullptr));
  EXPECT_EQ(E_POINTER, object_->Noop(nullptr));
  EXPECT_EQ(E_POINTER, object_->Logout(nullptr));
  EXPECT_EQ(E_POINTER, object_->ProxyAuth(text.get(), text.get(), nullptr));
}

// A command without a connection is no COM failure: the helpers still expect S_OK, and the 8
// arrives in the result.
TEST_F(SessionTest, CommandsWithoutAConnectionGiveTheEnginesCode) {
  EXPECT_EQ(8, Login("u", "p"));
  EXPECT_EQ(8, Call(&IWFIMAP4::Noop));
  EXPECT_EQ(8, Call(&IWFIMAP4::Logout));
}

TEST_F(SessionTest, ProxyAuthNamesTheUserPathOnlyWhenItIsGiven) {
  wftest::FakeImapServer server;
  // The second request must carry one argument only, so an empty path is left out, not sent as "".
  // Its NO answer comes back as result 3.
  server.Send("* OK\r\n")
      .Expect("100 PROXYAUTH \"boss\" \"assistant\"")
      .Send("100 OK\r\n")
      .Expect("101 PROXYAUTH \"boss\"")
      .Send("101 NO never\r\n")
      .HoldSilent(2000);
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(0, ConnectToLoopback(object_.get(), server.port()));
  long result = -1;
  Bstr user(L"boss"), path(L"assistant"), empty(L"");
  ASSERT_EQ(S_OK, object_->ProxyAuth(user.get(), path.get(), &result));
  EXPECT_EQ(0, result);
  ASSERT_EQ(S_OK, object_->ProxyAuth(user.get(), empty.get(), &result));
  EXPECT_EQ(3, result);
  EXPECT_TRUE(server.WaitDone(5000));
  for (const std::string& m : server.mismatches()) ADD_FAILURE() << m;
}

TEST_F(SessionTest, LogsInRunsNoopAndLogsOut) {
  WF_REQUIRE_DOVECOT(env);
  EventSink sink;
  ASSERT_TRUE(sink.Connect(object_.get()));
  ASSERT_EQ(0, Connect(env));
  // The refused login must leave the connection usable, because the correct login below runs
  // without another Connect.
  EXPECT_EQ(3, Login(env.user, env.password + "-wrong"));
  Bstr error;
  ASSERT_EQ(S_OK, object_->GetLastErrorString(error.put()));
  EXPECT_NE(std::wstring::npos, error.str().find(L"NO")) << Narrow(error.str());
  EXPECT_EQ(0, Login(env.user, env.password));
  EXPECT_EQ(0, Call(&IWFIMAP4::Noop));
  EXPECT_EQ(0, Call(&IWFIMAP4::Logout));
  EXPECT_EQ(0, Call(&IWFIMAP4::IsConnected));
  EXPECT_EQ(8, Call(&IWFIMAP4::Noop));
}

TEST_F(SessionTest, APasswordWithSpacesQuotesAndABackslash) {
  // This account comes from two environment variables, and the characters tested are those of the
  // password set there. If either variable is unset, the test fails.
  WF_REQUIRE_DOVECOT(env);
  const char* user3 = std::getenv("WF_IMAP_USER3");
  const char* password3 = std::getenv("WF_IMAP_PASSWORD3");
  ASSERT_TRUE(user3 != nullptr && password3 != nullptr);
  ASSERT_EQ(0, Connect(env));
  EXPECT_EQ(0, Login(user3, password3));
  EXPECT_EQ(0, Call(&IWFIMAP4::Logout));
}

TEST_F(SessionTest, ProxyAuthThatTheServerDoesNotKnowIsRefused) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(0, Connect(env));
  ASSERT_EQ(0, Login(env.user, env.password));
  Bstr user(Widen(env.user2));
  long result = -1;
  // A null path is accepted, while a null user gives E_INVALIDARG. The refusal arrives as result
  // 2, distinct from the 3 of a NO.
  ASSERT_EQ(S_OK, object_->ProxyAuth(user.get(), nullptr, &result));
  EXPECT_EQ(2, result);  // BAD: not a command this server has
}

}  // namespace
}  // namespace comtest
