// The fixture of the COM tests against the scripted fake server: a main
// object with a C++ event sink connected, connected to the server once
// its script is set.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "com_test_support.h"
#include "event_sink.h"
#include "support/fake_imap_server.h"

namespace comtest {

class ScriptedServerTest : public testing::Test {
 protected:
  void SetUp() override {
    object_ = CreateMain();
    ASSERT_TRUE(object_);
    ASSERT_TRUE(sink_.Connect(object_.get()));
  }
  void TearDown() override {
    sink_.Disconnect();
    object_.reset();
  }
  // Starts the server (its script begins with the greeting) and connects.
  void ConnectTo(wftest::FakeImapServer& server) {
    ASSERT_TRUE(server.Start()) << server.error();
    ASSERT_EQ(0, ConnectToLoopback(object_.get(), server.port()));
  }
  static void ExpectScriptRan(wftest::FakeImapServer& server) {
    EXPECT_TRUE(server.WaitDone(5000));
    for (const std::string& m : server.mismatches()) ADD_FAILURE() << m;
  }

  Ptr<IWFIMAP4> object_;
  EventSink sink_;
};

}  // namespace comtest
