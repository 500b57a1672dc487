// The engine against a hostile or broken server: absurd sizes, endless or
// trickling data, resets and closes at awkward moments. Each case must end
// its call with a clean result code within a bound (a generous limit on
// the test: a call still running then fails the case and is ended by
// stopping the server), keep memory bounded, and leave the client able to
// make a new connection that works.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imap/address_list.h"
#include "imap/byte_source.h"
#include "imap/client_record.h"
#include "imap/envelope_record.h"
#include "imap/imap_client.h"
#include "platform/error.h"
#include "platform/platform_test_util.h"
#include "support/fake_imap_server.h"


#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WF_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WF_TEST_ASAN 1
#endif

namespace {

using wftest::FakeImapServer;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kTimedOut = static_cast<uint32_t>(platform::kWsaETimedOut);
constexpr uint32_t kReset = static_cast<uint32_t>(platform::kWsaEConnReset);
constexpr uint32_t kClosed = static_cast<uint32_t>(platform::kWsaENotConn);

// Peak resident memory of the process in bytes, where it is cheap to
// know and means something: Linux (the peak is reset for each case, so a
// case measures its own even when several run in one process), not under
// ASan (its quarantine keeps freed blocks resident). 0: not measured.
#if defined(__linux__) && !defined(WF_TEST_ASAN)
uint64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string field;
  while (status >> field) {
    if (field == "VmHWM:") {
      uint64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  }
  return 0;
}
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }
#else
uint64_t PeakResidentBytes() { return 0; }
void ResetPeakResident() {}
#endif

// Counts what the engine reports, keeping only what stays small: the
// short log lines (once each) and the literal progress events.
class Tally {
 public:
  static int Log(const char* text, int, intptr_t user) {
    Tally* self = reinterpret_cast<Tally*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    ++self->log_lines_;
    if (text != nullptr && std::char_traits<char>::length(text) <= 200) self->short_logs_.insert(text);
    return 0;
  }
  static int Status(int event, intptr_t value1, intptr_t value2, intptr_t user) {
    Tally* self = reinterpret_cast<Tally*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    ++self->counts_[event];
    if (event == kImapEventLiteral && self->progress_.size() < 100000) self->progress_.push_back({value1, value2});
    if (event == kImapEventUntaggedOk && value1 != 0) self->last_ok_ = reinterpret_cast<const char*>(value1);
    return 0;
  }
  bool Logged(const std::string& line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return short_logs_.count(line) != 0;
  }
  size_t count(int event) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counts_.find(event);
    return it == counts_.end() ? 0 : it->second;
  }
  std::vector<std::pair<intptr_t, intptr_t>> progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
  }
  std::string last_ok() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_ok_;
  }

 private:
  mutable std::mutex mutex_;
  size_t log_lines_ = 0;
  std::set<std::string> short_logs_;
  std::map<int, size_t> counts_;
  std::vector<std::pair<intptr_t, intptr_t>> progress_;
  std::string last_ok_;
};

// What every case's script ends with: the hostile connection is dropped,
// and a new one is greeted and answers a NOOP.
void ThenAFreshConnection(FakeImapServer& server, const std::string& tag) {
  server.AcceptNext().Send("* OK fresh\r\n").Expect(tag + " NOOP").Send(tag + " OK fine\r\n").HoldSilent();
}

class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImapClientConfig config{};
    config.log = &Tally::Log;
    config.log_user = reinterpret_cast<intptr_t>(&tally_);
    client_ = ImapCreateClient(&config);
    ASSERT_NE(client_, InvalidImapHandle());
    ImapSetStatusCallback(client_, &Tally::Status, reinterpret_cast<intptr_t>(&tally_));
    ImapSetTimeout(client_, 2);
    ResetPeakResident();
    peak_before_ = PeakResidentBytes();
  }
  void TearDown() override {
    if (client_ != InvalidImapHandle()) ImapDestroyClient(client_);
  }

  // The tag of the client's command after the next `later` ones.
  std::string Tag(uint32_t later) const { return std::to_string(client_->next_tag + later); }

  void ConnectTo(FakeImapServer& server) {
    ASSERT_TRUE(server.Start()) << server.error();
    ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  }

  // Runs `call` on a thread of its own and gives it up to limit_seconds;
  // a call still running then fails the case, and the server is stopped
  // so that the call ends. `took_out` gets the call's time.
  template <typename Call>
  uint32_t Bounded(FakeImapServer& server, double limit_seconds, Call call, double* took_out = nullptr) {
    std::packaged_task<uint32_t()> task(call);
    std::future<uint32_t> done = task.get_future();
    const Clock::time_point start = Clock::now();
    std::thread runner(std::move(task));
    const bool in_time =
        done.wait_for(std::chrono::duration<double>(limit_seconds)) == std::future_status::ready;
    if (!in_time) {
      ADD_FAILURE() << "the call still ran after " << limit_seconds << " s";
      server.Stop();
    }
    const uint32_t result = done.get();
    runner.join();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (took_out != nullptr) *took_out = took;
    std::printf("    [%s: result %u after %.2f s]\n",
                ::testing::UnitTest::GetInstance()->current_test_info()->name(), static_cast<unsigned>(result), took);
    return result;
  }

  uint32_t Noop(FakeImapServer& server, double limit_seconds = 20) {
    return Bounded(server, limit_seconds, [this] { return ImapNoop(client_); });
  }
  uint32_t Fetch(FakeImapServer& server, const char* items, double limit_seconds = 20) {
    return Bounded(server, limit_seconds, [this, items] {
      EnvelopeRecord* record = nullptr;
      return ImapFetch(client_, "1", items, &record, 0);
    });
  }

  // The new connection the script ends with works.
  void ExpectAFreshConnectionWorks(FakeImapServer& server) {
    ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
    EXPECT_EQ(ImapNoop(client_), 0u);
  }

  // Growth of the peak resident memory since SetUp stays below `limit`
  // (where it is measured).
  void ExpectPeakGrowthBelow(uint64_t limit) {
    const uint64_t after = PeakResidentBytes();
    if (after == 0 || peak_before_ == 0) return;
    const uint64_t growth = after > peak_before_ ? after - peak_before_ : 0;
    std::printf("    [peak resident memory grew by %.1f MB]\n", static_cast<double>(growth) / (1 << 20));
    EXPECT_LT(growth, limit);
  }

  ImapHandle client_ = InvalidImapHandle();
  Tally tally_;
  uint64_t peak_before_ = 0;
};

std::string Letters(size_t length) {
  std::string text(length, 'x');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// --- Trickling servers ----------------------------------------------------

// One byte every 100 ms: each wait is answered at once, but neither the
// line nor the greeting may take longer than the time-out (2 s) from its
// first byte; before, they took as long as the server liked.
TEST_F(HostileServerTest, ATricklingLineEndsTheCommandAfterOneTimeOut) {
  FakeImapServer server;
  server.Send("* OK hi\r\n").Expect(Tag(0) + " NOOP").SendBytewise("* OK " + Letters(400) + "\r\n", 100);
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  EXPECT_EQ(Noop(server), kTimedOut);
  ExpectAFreshConnectionWorks(server);
}

TEST_F(HostileServerTest, ATricklingGreetingEndsTheConnectAfterOneTimeOut) {
  FakeImapServer server;
  server.SendBytewise("* OK " + Letters(400) + "\r\n", 100);
  ThenAFreshConnection(server, Tag(0));
  ASSERT_TRUE(server.Start()) << server.error();
  EXPECT_EQ(Bounded(server, 20, [this, &server] { return ImapConnect(client_, "127.0.0.1", server.port()); }),
            kTimedOut);
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  ExpectAFreshConnectionWorks(server);
}

// A literal must bring 1,024 bytes within every time-out: ten bytes every
// 100 ms is a trickle, and is given up; its progress events go on until
// then.
TEST_F(HostileServerTest, ATricklingLiteralIsGivenUp) {
  FakeImapServer server;
  server.Send("* OK hi\r\n")
      .Expect(Tag(0) + " FETCH 1 RFC822")
      .Send("* 1 FETCH (RFC822 {100000}\r\n")
      .SendRepeated(Letters(10), 10000, 100);
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  EXPECT_EQ(Fetch(server, "RFC822"), kTimedOut);
  const std::vector<std::pair<intptr_t, intptr_t>> progress = tally_.progress();
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), (std::pair<intptr_t, intptr_t>(100000, 0)));
  EXPECT_NE(progress.back(), (std::pair<intptr_t, intptr_t>(0, 0)));  // never completed
  EXPECT_EQ(ImapIsConnected(client_), 0u);  // the stream cannot be followed past it
  ExpectAFreshConnectionWorks(server);
}

// A slow but steady literal (4 KB a second, 12 KB: longer than the 2 s
// time-out in all) is read whole.
TEST_F(HostileServerTest, ASlowButSteadyLiteralIsReadWhole) {
  const std::string body = Letters(12000);
  FakeImapServer server;
  server.Send("* OK hi\r\n")
      .Expect(Tag(0) + " FETCH 1 RFC822")
      .Send("* 1 FETCH (RFC822 {12000}\r\n")
      .SendInPieces(body, 2000, 500)
      .Send(")\r\n" + Tag(0) + " OK done\r\n");
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  EXPECT_EQ(Bounded(server, 20, [&] { return ImapFetch(client_, "1", "RFC822", &record, 0); }), 0u);
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->message);
  EXPECT_EQ(std::string(record->message.get(), record->message.length()), body);
  EXPECT_EQ(tally_.progress().back(), (std::pair<intptr_t, intptr_t>(0, 0)));
  ExpectAFreshConnectionWorks(server);
}

// --- Resets and closes: the code says which ---------------------------------

struct BreakRow {
  const char* name;
  std::string before;  // sent after the command, before the break
  bool reset;          // a TCP reset; else an orderly close
  uint32_t result;
};

TEST_F(HostileServerTest, AResetOrCloseGivesItsOwnCode) {
  const BreakRow rows[] = {
      {"a reset in the middle of a literal", "* 1 FETCH (RFC822 {5000}\r\n" + Letters(100), true, kReset},
      {"a close in the middle of a literal", "* 1 FETCH (RFC822 {5000}\r\n" + Letters(100), false, kClosed},
      {"a reset in the middle of a line", "* 1 EXI", true, kReset},
      {"a close in the middle of a line", "* 1 EXI", false, kClosed},
      {"a close after the greeting, before any answer", "", false, kClosed},
  };
  for (const BreakRow& row : rows) {
    SCOPED_TRACE(row.name);
    FakeImapServer server;
    server.Send("* OK hi\r\n").Expect(Tag(0) + " NOOP").Send(row.before).Pause(300);
    if (row.reset) {
      server.Reset();
    } else {
      server.Close();
    }
    ThenAFreshConnection(server, Tag(1));
    ConnectTo(server);
    const uint32_t result = Noop(server);
    if (row.reset && wftest::RunningUnderWine()) {
      // Wine 8 turns a reset that a readiness wait (select) has seen
      // into an orderly end: the receive after the wait gives 0 bytes (a
      // receive without the wait gives 10054). Windows gives 10054.
      EXPECT_TRUE(result == kReset || result == kClosed) << result;
    } else {
      EXPECT_EQ(result, row.result);
    }
    EXPECT_EQ(ImapIsConnected(client_), 0u);
    ExpectAFreshConnectionWorks(server);
  }
}

// A server that closes right after its greeting: the monitor sees the
// close between commands, and the next command finds the client
// disconnected.
TEST_F(HostileServerTest, ACloseSeenBetweenCommandsLeavesTheClientDisconnected) {
  FakeImapServer server;
  server.Send("* OK hi\r\n").Close();
  ThenAFreshConnection(server, Tag(1));  // the refused NOOP uses up its tag
  ConnectTo(server);
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
  while (ImapIsConnected(client_) != 0 && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  EXPECT_EQ(Noop(server), static_cast<uint32_t>(kImapNotConnected));
  ExpectAFreshConnectionWorks(server);
}

// --- Sizes beyond the bounds ---------------------------------------------

// 200 MB without a line end: refused at the 32 MiB bound, with its own
// code (not the time-out's) and "Line too long.".
TEST_F(HostileServerTest, A200MegabyteLineIsRefused) {
  FakeImapServer server;
  server.Send("* OK hi\r\n").Expect(Tag(0) + " NOOP").Send("* OK ").SendRepeated(std::string(1 << 20, 'y'), 200);
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  // Time enough to reach the bound: the line must arrive within the
  // time-out, and 32 MiB take a few seconds under Wine.
  ImapSetTimeout(client_, 30);
  EXPECT_EQ(Noop(server, 60), static_cast<uint32_t>(kImapLineFailed));
  EXPECT_TRUE(tally_.Logged(wfimap::kLineTooLongMessage));
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  EXPECT_EQ(client_->reader.buffered_length(), 0u);
  // The line's buffer (its growth by doubling included), not the 200 MB.
  ExpectPeakGrowthBelow(uint64_t(120) << 20);
  ExpectAFreshConnectionWorks(server);
}

TEST_F(HostileServerTest, AbsurdLiteralSizesAreRefusedWithTheirOwnCode) {
  for (const char* size : {"268435457", "4294967295", "4294967296", "18446744073709551615",
                           "99999999999999999999999999"}) {
    SCOPED_TRACE(size);
    FakeImapServer server;
    server.Send("* OK hi\r\n")
        .Expect(Tag(0) + " FETCH 1 RFC822")
        .Send(std::string("* 1 FETCH (RFC822 {") + size + "}\r\n" + Letters(50) + ")\r\n" + Tag(0) + " OK done\r\n");
    ThenAFreshConnection(server, Tag(1));
    ConnectTo(server);
    EXPECT_EQ(Fetch(server, "RFC822"), static_cast<uint32_t>(kImapLineFailed));
    EXPECT_TRUE(tally_.Logged(wfimap::kLiteralTooLargeMessage));
    EXPECT_EQ(tally_.count(kImapEventLiteral), 0u);  // nothing allocated, nothing read
    ExpectPeakGrowthBelow(uint64_t(32) << 20);
    ExpectAFreshConnectionWorks(server);
  }
}

// A literal announced and then not sent: the server falls silent after a
// few bytes.
TEST_F(HostileServerTest, ALiteralCutShortByASilentServerTimesOut) {
  FakeImapServer server;
  server.Send("* OK hi\r\n").Expect(Tag(0) + " FETCH 1 RFC822").Send("* 1 FETCH (RFC822 {1000}\r\nabc").HoldSilent(8000);
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  EXPECT_EQ(Fetch(server, "RFC822"), kTimedOut);
  ExpectAFreshConnectionWorks(server);
}

// --- Volume and shape -----------------------------------------------------

TEST_F(HostileServerTest, AMillionUntaggedLines) {
  // 1,000 lines a send.
  constexpr size_t kSends = 1000;
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += "* 7 EXISTS\r\n";
  FakeImapServer server;
  server.Send("* OK hi\r\n").Expect(Tag(0) + " NOOP").SendRepeated(thousand, kSends).Send(Tag(0) + " OK done\r\n");
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  EXPECT_EQ(Noop(server, 120), 0u);
  EXPECT_EQ(tally_.count(kImapEventExists), kSends * 1000);
  ExpectPeakGrowthBelow(uint64_t(32) << 20);
  ExpectAFreshConnectionWorks(server);
}

TEST_F(HostileServerTest, DeepNestingIsRefusedAndTheCommandCompletes) {
  const size_t depth = 100000;
  const std::string nested = std::string(depth, '(') + std::string(depth, ')');
  FakeImapServer server;
  server.Send("* OK hi\r\n")
      .Expect(Tag(0) + " FETCH 1 BODYSTRUCTURE")
      .Send("* 1 FETCH (BODYSTRUCTURE " + nested + ")\r\n* LIST " + nested + " \"/\" x\r\n* 3 EXISTS\r\n" + Tag(0) + " OK done\r\n");
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  EXPECT_EQ(Fetch(server, "BODYSTRUCTURE"), 0u);
  EXPECT_TRUE(tally_.Logged("Response nested too deeply."));
  EXPECT_EQ(tally_.count(kImapEventExists), 1u);  // the lines after it are read as they should be
  ExpectAFreshConnectionWorks(server);
}

TEST_F(HostileServerTest, AHundredThousandAddressesAreCutToTheListBound) {
  std::string addresses;
  for (int i = 0; i < 100000; ++i) addresses += "(\"N\" NIL \"m" + std::to_string(i) + "\" \"example.org\")";
  FakeImapServer server;
  server.Send("* OK hi\r\n")
      .Expect(Tag(0) + " FETCH 1 ENVELOPE")
      .Send("* 1 FETCH (ENVELOPE (NIL \"s\" (" + addresses + ") NIL NIL NIL NIL NIL NIL NIL))\r\n" + Tag(0) + " OK done\r\n");
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  EXPECT_EQ(Bounded(server, 30, [&] { return ImapFetch(client_, "1", "ENVELOPE", &record, 0); }), 0u);
  ASSERT_NE(record, nullptr);
  size_t count = 0;
  for (const AddressRecord* a = record->from.get(); a != nullptr; a = a->next.get()) ++count;
  EXPECT_EQ(count, wfimap::kMaxAddressesPerList);
  ExpectPeakGrowthBelow(uint64_t(64) << 20);
  ExpectAFreshConnectionWorks(server);
}

// Completions whose tag merely contains the real one, or stands where it
// does with more around it, are not the command's.
TEST_F(HostileServerTest, TagsThatArePrefixesOrSuffixesOfTheRealOneAreNotItsCompletion) {
  ASSERT_EQ(Tag(0), "100");
  FakeImapServer server;
  server.Send("* OK hi\r\n")
      .Expect(Tag(0) + " NOOP")
      .Send("10 NO prefix\r\n1000 NO longer\r\n0100 NO leading zero\r\nx100 NO letter before\r\n"
            "100x NO letter after\r\n100\r\n* 100 NO untagged\r\n2100 NO suffix\r\n100 OK the real one\r\n");
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  EXPECT_EQ(Noop(server), 0u);
  EXPECT_EQ(ImapGetLastErrorText(client_), nullptr);
  ExpectAFreshConnectionWorks(server);
}

TEST_F(HostileServerTest, NulAndBareCrInLinesAndBareLfLineEnds) {
  FakeImapServer server;
  server.Send("* OK hi\r\n")
      .Expect(Tag(0) + " NOOP")
      .Send(std::string("* OK a") + '\0' + "b\rc\r\n* 1 EXISTS\n* 2 EXISTS\n100 OK do" + '\0' + "ne\n");
  ThenAFreshConnection(server, Tag(1));
  ConnectTo(server);
  EXPECT_EQ(Noop(server), 0u);
  EXPECT_EQ(tally_.last_ok(), "* OK a b\rc");  // the NUL a space, the CR kept
  EXPECT_EQ(tally_.count(kImapEventExists), 2u);  // neither swallowed by the line before
  ExpectAFreshConnectionWorks(server);
}

}  // namespace
