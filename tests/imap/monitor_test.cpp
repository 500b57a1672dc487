// The monitor thread and the pause handshake, against the scripted
// server: data between commands, bytes carried between passes, commands
// during a monitor pass, stops, reconnects, disconnects and a monitor that
// cannot pause.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/monitor.h"
#include "platform/thread.h"
#include "support/fake_imap_server.h"

namespace {

using wfimap::MonitorState;
using wftest::EngineTest;
using wftest::FakeImapServer;
using wftest::RecordedEvent;

// Waits (up to a generous limit, never as a measure of speed) for a
// condition another thread brings about.
template <typename Condition>
bool Eventually(Condition condition, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 2) {
    if (condition()) return true;
    platform::SleepMs(2);
  }
  return condition();
}

// A status callback that holds the monitor thread until released.
struct BlockingReceiver {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  static int Callback(int event, intptr_t, intptr_t, intptr_t user) {
    BlockingReceiver* self = reinterpret_cast<BlockingReceiver*>(user);
    if (event == 2) {
      self->entered = true;
      while (!self->release) platform::SleepMs(1);
    }
    return 0;
  }
};

// Runs `wait` on a thread of its own, then releases the receiver; however
// the test ends (a failed assertion returns early), the receiver is
// released and the thread joined, so nothing is left blocked.
class Releaser {
 public:
  template <typename Wait>
  Releaser(BlockingReceiver& receiver, Wait wait)
      : receiver_(receiver), thread_([this, wait] {
          wait();
          receiver_.release = true;
        }) {}
  ~Releaser() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  BlockingReceiver& receiver_;
  std::thread thread_;
};

class MonitorTest : public EngineTest {
 protected:
  // Released before the client goes, however a test ends: a monitor held
  // in the callback would otherwise never let the destruction join it.
  void TearDown() override {
    receiver_.release = true;
    EngineTest::TearDown();
  }
  void HoldTheMonitorInItsNextExists() {
    ImapSetStatusCallback(client_, &BlockingReceiver::Callback, reinterpret_cast<intptr_t>(&receiver_));
  }
  BlockingReceiver receiver_;  // outlives the client (TearDown destroys it first)
};

TEST_F(MonitorTest, ConnectStartsTheMonitor) {
  FakeImapServer server;
  server.Send("* OK\r\n").HoldSilent();
  ConnectTo(server);
  EXPECT_TRUE(client_->monitor_running.load());
  ASSERT_TRUE(client_->monitor_thread);
  EXPECT_TRUE(client_->monitor_thread->IsStarted());
  EXPECT_NE(wfimap::CurrentMonitorState(client_), MonitorState::kStopped);
  ImapDisconnect(client_);
  EXPECT_FALSE(client_->monitor_running.load());
  EXPECT_EQ(wfimap::CurrentMonitorState(client_), MonitorState::kStopped);
}

TEST_F(MonitorTest, AnExistsBetweenTwoCommandsReachesTheStatusCallback) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 NOOP")
      .Send("100 OK\r\n")
      .Pause(100)
      .Send("* 5 EXISTS\r\n")
      .Expect("101 NOOP")
      .Send("101 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapNoop(client_), 0u);
  ASSERT_TRUE(events_.WaitFor(2, 1));  // no command issued meanwhile
  EXPECT_EQ(events_.events(2), (std::vector<RecordedEvent>{{2, 0, 5}}));
  EXPECT_NE(events_.threads(2)[0], platform::CurrentThreadId());  // the monitor's
  EXPECT_EQ(ImapNoop(client_), 0u);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(MonitorTest, LinesThatCameWithTheCompletionAreNotLost) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 NOOP")
      .Send("100 OK\r\n* 7 EXISTS\r\n* 2 EXPUNGE\r\n")
      .HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapNoop(client_), 0u);
  ASSERT_TRUE(events_.WaitFor(12, 1));
  EXPECT_EQ(events_.events(2), (std::vector<RecordedEvent>{{2, 0, 7}}));
  EXPECT_EQ(events_.events(12), (std::vector<RecordedEvent>{{12, 0, 2}}));
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(MonitorTest, APartOfALineTheMonitorReadIsFinishedByTheCommand) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Send("* 3 EXI")
      .Expect("100 NOOP")
      .Send("STS\r\n100 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  // The monitor has read the part; the connection's reader holds it.
  ASSERT_TRUE(Eventually([&] { return client_->reader.buffered_length() > 0; }));
  EXPECT_EQ(ImapNoop(client_), 0u);
  EXPECT_EQ(events_.events(2), (std::vector<RecordedEvent>{{2, 0, 3}}));
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(MonitorTest, ACommandDuringAMonitorPassWaitsUntilThePassEnds) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Send("* 1 FETCH (RFC822 {10}\r\n01234")
      .ExpectSilence(500)  // the NOOP may not go out while the monitor reads the literal
      .Send("56789)\r\n")
      .Expect("100 NOOP")
      .Send("100 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  // The monitor is inside the literal: it has raised its first progress event.
  ASSERT_TRUE(events_.WaitFor(10, 1));
  EXPECT_EQ(events_.events(10)[0], (RecordedEvent{10, 10, 0}));
  EXPECT_EQ(ImapNoop(client_), 0u);
  // The literal was the monitor's, whole; the NOOP read only its own lines.
  EXPECT_EQ(events_.events(10).back(), (RecordedEvent{10, 0, 0}));
  for (uint32_t thread : events_.threads(10)) EXPECT_NE(thread, platform::CurrentThreadId());
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(MonitorTest, ACommandOnAnIdleConnectionNeedsNoAcknowledgement) {
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 NOOP").Send("100 OK\r\n").HoldSilent();
  ConnectTo(server);
  // Resting between polls, the monitor re-checks the request before it
  // touches the socket: the command goes on without waiting for it.
  ASSERT_TRUE(Eventually([&] { return wfimap::CurrentMonitorState(client_) == MonitorState::kResting; }));
  ASSERT_EQ(wfimap::BeginCommand(client_), 0u);
  EXPECT_EQ(client_->busy.Get(), 1);
  // While the command runs the monitor never goes back to watching.
  platform::SleepMs(50);
  const MonitorState during = wfimap::CurrentMonitorState(client_);
  EXPECT_TRUE(during == MonitorState::kResting || during == MonitorState::kPaused) << MonitorStateName(during);
  wfimap::EndCommand(client_);
  EXPECT_EQ(ImapNoop(client_), 0u);
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(MonitorTest, LogoutStopsTheMonitorBeforeSending) {
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 LOGOUT").Send("* BYE\r\n100 OK\r\n").WaitForClientClose();
  ConnectTo(server);
  EXPECT_EQ(ImapLogout(client_), 0u);
  EXPECT_FALSE(client_->monitor_running.load());
  EXPECT_EQ(wfimap::CurrentMonitorState(client_), MonitorState::kStopped);
  // The BYE was read by the command, not by a monitor.
  ASSERT_EQ(events_.threads(6).size(), 1u);
  EXPECT_EQ(events_.threads(6)[0], platform::CurrentThreadId());
  ASSERT_TRUE(server.WaitDone(5000));
}

TEST_F(MonitorTest, ASecondConnectStopsTheOldMonitorAndStartsANewOne) {
  FakeImapServer server;
  server.Send("* OK one\r\n")
      .Expect("100 NOOP")
      .Send("100 OK\r\n")
      .AcceptNext()
      .Send("* OK two\r\n* 4 EXISTS\r\n")
      .HoldSilent();
  ConnectTo(server);
  EXPECT_EQ(ImapNoop(client_), 0u);
  const uint32_t first = client_->monitor_epoch.load();
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_EQ(client_->monitor_epoch.load(), first + 1);
  EXPECT_TRUE(client_->monitor_running.load());
  EXPECT_TRUE(client_->retired_monitors.empty());  // the old one had ended
  ASSERT_TRUE(events_.WaitFor(2, 1));              // the new monitor reads the new connection
  EXPECT_EQ(events_.events(2), (std::vector<RecordedEvent>{{2, 0, 4}}));
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(MonitorTest, AServerThatSaysByeAndClosesBetweenCommands) {
  FakeImapServer server;
  server.Send("* OK\r\n").Pause(50).Send("* BYE shutting down\r\n").Close();
  ConnectTo(server);
  ASSERT_TRUE(events_.WaitFor(6, 1));
  EXPECT_EQ(events_.texts(6), (std::vector<std::string>{"* BYE shutting down"}));
  ASSERT_TRUE(Eventually([&] { return ImapIsConnected(client_) == 0u; }));
  ASSERT_TRUE(Eventually([&] { return !client_->monitor_running.load(); }));
  EXPECT_EQ(ImapNoop(client_), 8u);
  EXPECT_EQ(client_->busy.Get(), 0);
}

TEST_F(MonitorTest, AMonitorThatCannotPauseFailsTheCommandWith8AndIsStopped) {
  HoldTheMonitorInItsNextExists();
  BlockingReceiver& receiver = receiver_;
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 1 EXISTS\r\n").Expect("101 NOOP", 30000).Send("101 OK\r\n").HoldSilent();
  ConnectTo(server);
  ImapSetTimeout(client_, 1);  // the pause is waited for 2 s
  ASSERT_TRUE(Eventually([&] { return receiver.entered.load(); }));
  // Once the failed pause has stopped the monitor, let its callback end.
  Releaser releaser(receiver, [this] { Eventually([this] { return !client_->monitor_running.load(); }, 30000); });
  EXPECT_EQ(ImapNoop(client_), 8u);  // tag 100, never sent
  releaser.Join();
  EXPECT_FALSE(client_->monitor_running.load());
  EXPECT_EQ(client_->busy.Get(), 0);
  // The next command runs without a monitor.
  ImapSetTimeout(client_, 10);
  EXPECT_EQ(ImapNoop(client_), 0u);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(MonitorTest, AMonitorStuckInACallbackDuringAReconnectIsRetiredAndJoined) {
  HoldTheMonitorInItsNextExists();
  BlockingReceiver& receiver = receiver_;
  FakeImapServer server;
  // The reconnect comes only after the stop's 10 s wait for the stuck monitor.
  server.Send("* OK one\r\n* 1 EXISTS\r\n").AcceptNext(30000).Send("* OK two\r\n").HoldSilent();
  ConnectTo(server);
  ASSERT_TRUE(Eventually([&] { return receiver.entered.load(); }));
  std::atomic<bool> reconnected{false};
  Releaser releaser(receiver, [&reconnected] { Eventually([&] { return reconnected.load(); }, 60000); });
  // Waits the stop's 10 s for the stuck monitor, then goes on without it.
  const uint32_t connected = ImapConnect(client_, "127.0.0.1", server.port());
  reconnected = true;
  releaser.Join();
  ASSERT_EQ(connected, 0u);
  EXPECT_TRUE(client_->monitor_running.load());
  ASSERT_EQ(client_->retired_monitors.size(), 1u);
  // The old thread ends on its own once released, touching nothing; the
  // client's destruction joins it (TearDown).
}

}  // namespace
