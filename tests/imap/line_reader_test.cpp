// LineReader, the connection's reader: lines and literals from the
// scripted server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/imap_client.h"
#include "imap/line_reader.h"
#include "platform/error.h"
#include "platform/platform_test_util.h"
#include "platform/socket.h"
#include "support/fake_imap_server.h"

namespace {

using wfbase::ByteText;
using wftest::EngineTest;
using wftest::FakeImapServer;
using wftest::RecordedEvent;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Pattern(size_t length) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return text;
}

class LineReaderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WithoutMonitor();
  }
  // The connection's reader, which every command and monitor pass uses.
  LineReader* MakeReader() {
    reader_ = &client_->reader;
    return reader_;
  }
  std::string Line(int timeout) {
    ByteText line = reader_->ReadLine(timeout);
    return line ? std::string(line.get()) : std::string("<null>");
  }
  LineReader* reader_ = nullptr;
};

TEST_F(LineReaderTest, LinesFromOneSegment) {
  FakeImapServer server;
  server.Send("* OK\r\n").Pause(50).Send("a\r\nbb\r\n\r\nccc\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "a");
  EXPECT_EQ(Line(0), "bb");
  EXPECT_EQ(Line(0), "");  // an empty line is a line
  EXPECT_EQ(Line(0), "ccc");
  EXPECT_EQ(Line(0), "<null>");  // nothing more there: no wait
  EXPECT_EQ(reader_->last_error(), 0);
  std::vector<std::string> expected = {"a", "bb", "", "ccc"};
  EXPECT_EQ(log_.lines(), expected);  // each line goes to the log
}

TEST_F(LineReaderTest, ALineLongerThanOneChunkIsAssembled) {
  const std::string text = "* " + Pattern(15000);
  FakeImapServer server;
  server.Send("* OK\r\n").Pause(50).Send(text + "\r\n* next\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), text);
  EXPECT_EQ(Line(5), "* next");
}

TEST_F(LineReaderTest, ALongLineInPiecesIsAssembled) {
  const std::string text = "* " + Pattern(20000);
  FakeImapServer server;
  server.Send("* OK\r\n").SendInPieces(text + "\r\n", 7000, 30).HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), text);
}

TEST_F(LineReaderTest, ByteByByteWithTheCrlfSplit) {
  FakeImapServer server;
  server.Send("* OK\r\n").SendBytewise("* 1 EXISTS\r\n* 2 RECENT\r\n", 2).HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "* 1 EXISTS");
  EXPECT_EQ(Line(5), "* 2 RECENT");
}

TEST_F(LineReaderTest, ACrlfSplitAcrossTwoSends) {
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 1 EXISTS\r").Pause(300).Send("\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  Clock::time_point start = Clock::now();
  EXPECT_EQ(Line(5), "* 1 EXISTS");
  EXPECT_LT(SecondsSince(start), 3.0);
}

TEST_F(LineReaderTest, NulBecomesASpace) {
  FakeImapServer server;
  server.Send("* OK\r\n").Send(std::string("* a\0b\0\r\n", 8)).HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "* a b ");
}

TEST_F(LineReaderTest, APartialLineIsKeptAcrossAFailedWait) {
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 4 EXI").Pause(1800).Send("STS\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(1), "<null>");  // the wait timed out
  EXPECT_EQ(reader_->last_error(), platform::kWsaETimedOut);
  EXPECT_EQ(reader_->buffered_length(), 7u);
  EXPECT_TRUE(reader_->HoldsPartialLine());
  EXPECT_EQ(ImapIsConnected(client_), 1u);  // the connection is still usable
  EXPECT_TRUE(log_.lines().empty());        // no partial line was handed out
  EXPECT_EQ(Line(5), "* 4 EXISTS");
}

TEST_F(LineReaderTest, APartialLineIsKeptAcrossAPoll) {
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 5 EXI").Pause(400).Send("STS\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  ASSERT_TRUE(server.WaitForSteps(2, 5000));
  platform::SleepMs(50);
  EXPECT_EQ(Line(0), "<null>");
  EXPECT_EQ(reader_->last_error(), 0);
  EXPECT_EQ(Line(5), "* 5 EXISTS");
}

TEST_F(LineReaderTest, APartialLineIsKeptForTheNextRead) {
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 6 EXI").Pause(1500).Send("STS\r\n* 7 EXISTS\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(1), "<null>");
  // The next command, or the next monitor pass, reads on from here.
  EXPECT_GT(reader_->buffered_length(), 0u);
  MakeReader();
  EXPECT_EQ(Line(5), "* 6 EXISTS");
  EXPECT_EQ(Line(5), "* 7 EXISTS");
}

TEST_F(LineReaderTest, LinesLeftAreThereForTheNextRead) {
  FakeImapServer server;
  server.Send("* OK\r\n").Pause(50).Send("one\r\ntwo\r\nthr").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "one");
  EXPECT_EQ(reader_->WaitReadable(1), 1);  // a whole line waits in the reader
  MakeReader();
  EXPECT_EQ(Line(0), "two");
  EXPECT_EQ(Line(0), "<null>");
  EXPECT_EQ(reader_->buffered_length(), 3u);
}

TEST_F(LineReaderTest, BytesOfAClosedConnectionDoNotReachTheNextOne) {
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* stale").AcceptNext().Send("* OK again\r\n").Pause(50).Send("* fresh\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(1), "<null>");
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_EQ(Line(5), "* fresh");  // the same reader: its stale part is gone
  EXPECT_EQ(reader_->buffered_length(), 0u);
}

TEST_F(LineReaderTest, AClosedConnectionGivesNullAtOnce) {
  FakeImapServer server;
  server.Send("* OK\r\n").Pause(50).Send("* last\r\n* part").Close();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "* last");
  Clock::time_point start = Clock::now();
  EXPECT_EQ(Line(5), "<null>");
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_EQ(ImapIsConnected(client_), 0u);
}

TEST_F(LineReaderTest, ABareLfEndsALine) {
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 1 EXISTS\n* 2 EXISTS\r\n* 3\rRECENT\n* 4 EX").Pause(200).Send("ISTS").Pause(200)
      .Send("\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "* 1 EXISTS");
  EXPECT_EQ(Line(5), "* 2 EXISTS");
  EXPECT_EQ(Line(5), "* 3\rRECENT");  // a CR elsewhere is the line's
  EXPECT_EQ(Line(5), "* 4 EXISTS");
}

// A line has the time-out from its first byte, however promptly each
// byte comes; what arrived stays buffered and the connection usable.
TEST_F(LineReaderTest, ATrickledLineGivesUpAfterOneTimeOut) {
  FakeImapServer server;
  server.Send("* OK\r\n").SendBytewise("* 9 EXISTS and a long tail " + Pattern(100) + "\r\n", 100).HoldSilent();
  ConnectTo(server);
  MakeReader();
  Clock::time_point start = Clock::now();
  EXPECT_EQ(Line(1), "<null>");
  EXPECT_LT(SecondsSince(start), 5.0);  // a bound, not a measure: the whole line takes 13 s
  EXPECT_EQ(reader_->last_error(), platform::kWsaETimedOut);
  EXPECT_TRUE(reader_->HoldsPartialLine());
  EXPECT_EQ(ImapIsConnected(client_), 1u);
}

// A line whose first bytes were taken by a read that does not wait (the
// monitor's, between commands) counts from the start of the read that
// waits for it: begun 1.2 s before that read, with a time-out of 1 s, it
// is still read whole when its end comes 0.5 s into the read.
TEST_F(LineReaderTest, ALineBegunBeforeAWaitingReadCountsFromThatRead) {
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 4 EXI").Pause(1700).Send("STS\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  platform::SleepMs(1200);
  EXPECT_EQ(Line(0), "<null>");
  ASSERT_TRUE(reader_->HoldsPartialLine());
  EXPECT_EQ(Line(1), "* 4 EXISTS");
}

TEST_F(LineReaderTest, WorksOnANonBlockingSocket) {
  FakeImapServer server;
  server.Send("* OK\r\n").SendInPieces("* 8 EXISTS\r\n", 4, 100).HoldSilent();
  ConnectTo(server);
  client_->socket.SetNonBlocking(true);  // as the monitor keeps it
  MakeReader();
  EXPECT_EQ(Line(5), "* 8 EXISTS");
}

// --- Literals -----------------------------------------------------------

TEST_F(LineReaderTest, ALiteralAlreadyBufferedRaisesNoEvent) {
  FakeImapServer server;
  server.Send("* OK\r\n").Pause(50).Send("* 1 FETCH (RFC822 {5}\r\nhello   )\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "* 1 FETCH (RFC822 {5}");
  ByteText literal = reader_->ReadLiteral(5);
  ASSERT_TRUE(literal);
  EXPECT_EQ(std::string(literal.get(), literal.length()), "hello");
  EXPECT_EQ(literal.get()[5], '\0');
  EXPECT_TRUE(events_.events(kImapEventLiteral).empty());
  EXPECT_EQ(Line(0), ")");  // the spaces after the literal are dropped
}

TEST_F(LineReaderTest, ALiteralOfSizeZero) {
  FakeImapServer server;
  server.Send("* OK\r\n").Pause(50).Send("* LIST () \"/\" {0}\r\n)\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "* LIST () \"/\" {0}");
  ByteText literal = reader_->ReadLiteral(0);
  ASSERT_TRUE(literal);
  EXPECT_EQ(literal.length(), 0u);
  EXPECT_STREQ(literal.get(), "");
  EXPECT_TRUE(events_.events(kImapEventLiteral).empty());
  EXPECT_EQ(Line(0), ")");
}

// Checks the event-10 sequence of a literal of n bytes read from the
// network: (n, 0), then (n, held) rising to n, then (0, 0).
void ExpectProgress(const std::vector<RecordedEvent>& events, intptr_t n, intptr_t buffered_before) {
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (RecordedEvent{10, n, 0}));
  EXPECT_EQ(events.back(), (RecordedEvent{10, 0, 0}));
  intptr_t held = buffered_before;
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].value1, n) << i;
    EXPECT_GT(events[i].value2, held) << i;  // one per receive, each with bytes
    held = events[i].value2;
  }
  EXPECT_EQ(held, n);
}

TEST_F(LineReaderTest, ALiteralFromTheNetworkRaisesProgress) {
  const std::string body = Pattern(20000);
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 1 FETCH (RFC822 {20000}\r\n").Pause(100).SendInPieces(body, 5000, 60)
      .Send(")\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "* 1 FETCH (RFC822 {20000}");
  ByteText literal = reader_->ReadLiteral(20000);
  ASSERT_TRUE(literal);
  EXPECT_EQ(std::string(literal.get(), literal.length()), body);
  std::vector<RecordedEvent> progress = events_.events(kImapEventLiteral);
  ExpectProgress(progress, 20000, 0);
  EXPECT_EQ(Line(5), ")");
}

TEST_F(LineReaderTest, ALiteralPartlyBufferedStartsFromWhatIsThere) {
  const std::string body = Pattern(3000);
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 2 FETCH (BODY[] {3000}\r\n" + body.substr(0, 10)).Pause(150)
      .Send(body.substr(10) + ")\r\n").HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(5), "* 2 FETCH (BODY[] {3000}");
  ASSERT_EQ(reader_->buffered_length(), 10u);
  ByteText literal = reader_->ReadLiteral(3000);
  ASSERT_TRUE(literal);
  EXPECT_EQ(std::string(literal.get(), literal.length()), body);
  ExpectProgress(events_.events(kImapEventLiteral), 3000, 10);
  EXPECT_EQ(Line(5), ")");
}

// A buffer offered for reuse takes the next literal that needs at least
// half of it and no more than all of it; its bytes come first from what
// is buffered, the rest from the network in pieces, and nothing of the
// old text is left. Any other size gets a buffer of its own, as right.
TEST_F(LineReaderTest, AnOfferedBufferTakesTheNextLiteralThatFitsIt) {
  const struct {
    size_t offered;
    size_t literal;
    bool reused;
  } rows[] = {
      {8000, 8000, true}, {12000, 8000, true}, {16000, 8000, true},
      {16001, 8000, false},  // less than half of it would be used
      {7999, 8000, false},   // too small
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const std::string body = Pattern(rows[i].literal);
    FakeImapServer server;
    server.Send("* OK\r\n").Send("* 1 FETCH (RFC822 {" + std::to_string(body.size()) + "}\r\n" + body.substr(0, 2500))
        .Pause(100).SendInPieces(body.substr(2500), 2000, 40).Send(")\r\n").HoldSilent();
    ConnectTo(server);
    events_.Clear();
    MakeReader();
    ByteText old = ByteText::TryAllocate(rows[i].offered);
    ASSERT_TRUE(old);
    std::memset(old.data(), 'Q', old.length());
    const char* old_bytes = old.get();
    reader_->OfferReusable(std::move(old));
    EXPECT_EQ(Line(5), "* 1 FETCH (RFC822 {" + std::to_string(body.size()) + "}");
    const size_t buffered = reader_->buffered_length();
    ASSERT_GT(buffered, 0u);
    ByteText literal = reader_->ReadLiteral(body.size());
    ASSERT_TRUE(literal);
    // (A buffer not taken is freed first, so the new one may well get the
    // same address: only the taking is told apart.)
    if (rows[i].reused) EXPECT_EQ(literal.get(), old_bytes);
    EXPECT_EQ(literal.length(), body.size());
    EXPECT_EQ(std::string(literal.get(), literal.length()), body);
    EXPECT_EQ(literal.get()[body.size()], '\0');
    ExpectProgress(events_.events(kImapEventLiteral), static_cast<intptr_t>(body.size()),
                   static_cast<intptr_t>(buffered));
    EXPECT_EQ(Line(5), ")");
    ImapDisconnect(client_);
    server.Stop();
  }
}

// Reads whose time-out is the socket's own receive time-out (the client's
// time-out at connect) receive at once, without a readiness wait before:
// the same lines, the same time-out, and a line that has begun still gets
// only what is left of its span.
TEST_F(LineReaderTest, ReadsWithTheSocketsOwnTimeOutReceiveWithoutAWait) {
  ImapSetTimeout(client_, 1);  // before the connect: the socket's time-out too
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Pause(50).Send("* 1 EXISTS\r\n* 2 EXI")  // a line, and one begun
      .Pause(200).Send("STS\r\n")
      .Pause(1500).Send("* 3 EXISTS\r\n")       // after a time-out
      .SendBytewise("* 4 " + Pattern(40) + "\r\n", 100)  // a trickle: 4.6 s in all
      .HoldSilent();
  ConnectTo(server);
  MakeReader();
  ASSERT_TRUE(client_->socket.ReceiveTimeoutCarries(1000));
  EXPECT_EQ(Line(1), "* 1 EXISTS");
  EXPECT_EQ(Line(1), "* 2 EXISTS");
  EXPECT_EQ(Line(1), "<null>");  // nothing within the socket's time-out
  EXPECT_EQ(reader_->last_error(), platform::kWsaETimedOut);
  EXPECT_EQ(ImapIsConnected(client_), 1u);  // the connection is still usable
  EXPECT_EQ(Line(1), "* 3 EXISTS");
  EXPECT_EQ(Line(1), "<null>");  // the trickle's span ran out
  EXPECT_EQ(reader_->last_error(), platform::kWsaETimedOut);
  EXPECT_TRUE(reader_->HoldsPartialLine());
  EXPECT_EQ(ImapIsConnected(client_), 1u);
  ImapDisconnect(client_);
  server.Stop();
}

// WaitReadable receives when the socket's time-out carries its wait: the
// bytes are held for the next read, and the end of the stream is what the
// next read reports.
TEST_F(LineReaderTest, AWaitThatTheSocketsTimeOutCarriesReceives) {
  ImapSetTimeout(client_, 1);
  FakeImapServer server;
  server.Send("* OK\r\n").Pause(300).Send("* 5 EXI").Pause(300).Send("STS\r\n").Pause(1500).Close();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(reader_->WaitReadable(1), 1);
  EXPECT_EQ(reader_->buffered_length(), 7u);  // held, not yet a line
  EXPECT_EQ(reader_->WaitReadable(1), 1);
  EXPECT_EQ(Line(0), "* 5 EXISTS");
  EXPECT_EQ(reader_->WaitReadable(1), 0);  // silent for the time-out
  EXPECT_EQ(ImapIsConnected(client_), 1u);
  EXPECT_EQ(reader_->WaitReadable(1), 1);  // the close
  EXPECT_EQ(Line(1), "<null>");
  EXPECT_EQ(reader_->last_error(), platform::kWsaENotConn);
  EXPECT_EQ(ImapIsConnected(client_), 0u);
}

TEST_F(LineReaderTest, ALiteralOnANonBlockingSocketWaitsForItsBytes) {
  const std::string body = Pattern(9000);
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* 3 FETCH (RFC822 {9000}\r\n").Pause(100).SendInPieces(body, 3000, 100)
      .HoldSilent();
  ConnectTo(server);
  client_->socket.SetNonBlocking(true);
  MakeReader();
  EXPECT_EQ(Line(5), "* 3 FETCH (RFC822 {9000}");
  ByteText literal = reader_->ReadLiteral(9000);
  ASSERT_TRUE(literal);
  EXPECT_EQ(std::string(literal.get(), literal.length()), body);
}

// A server that closes or resets in the middle of a literal: null at once
// (the client time-out is 30 s: no waiting), and the close or reset is
// what every read after it reports (the parser reads on), not the "not a
// socket" of the handle closed since.
TEST_F(LineReaderTest, AServerClosingOrResettingInTheMiddleOfALiteralGivesNull) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    events_.Clear();
    FakeImapServer server;
    server.Send("* OK\r\n").Send("* 4 FETCH (RFC822 {100}\r\n").Pause(100).Send(Pattern(30)).Pause(100);
    if (reset) {
      server.Reset();
    } else {
      server.Close();
    }
    ConnectTo(server);
    MakeReader();
    EXPECT_EQ(Line(5), "* 4 FETCH (RFC822 {100}");
    Clock::time_point start = Clock::now();
    ByteText literal = reader_->ReadLiteral(100);
    EXPECT_FALSE(literal);
    EXPECT_LT(SecondsSince(start), 5.0);
    std::vector<RecordedEvent> progress = events_.events(kImapEventLiteral);
    ASSERT_GE(progress.size(), 1u);
    EXPECT_EQ(progress.front(), (RecordedEvent{10, 100, 0}));
    for (const RecordedEvent& e : progress) EXPECT_NE(e, (RecordedEvent{10, 0, 0}));  // never completed
    EXPECT_EQ(ImapIsConnected(client_), 0u);
    const int error = reader_->last_error();
    if (!reset) {
      EXPECT_EQ(error, platform::kWsaENotConn);  // the close, not a time-out
    } else if (wftest::RunningUnderWine()) {
      // Wine 8 turns a reset that a readiness wait has seen into an
      // orderly end (see hostile_server_test.cpp).
      EXPECT_TRUE(error == platform::kWsaEConnReset || error == platform::kWsaENotConn) << error;
    } else {
      EXPECT_EQ(error, platform::kWsaEConnReset);
    }
    EXPECT_EQ(Line(0), "<null>");
    EXPECT_EQ(reader_->last_error(), error);
    EXPECT_EQ(Line(5), "<null>");
    EXPECT_EQ(reader_->last_error(), error);
    EXPECT_FALSE(reader_->ReadLiteral(5));
    EXPECT_EQ(reader_->last_error(), error);
    EXPECT_EQ(reader_->WaitReadable(5), -1);
  }
}

TEST_F(LineReaderTest, AbsurdLiteralSizesAreRefusedWithoutAllocating) {
  for (uint64_t size : {wfimap::kMaxLiteralSize + 1, uint64_t(0xFFFFFFFFu), uint64_t(SIZE_MAX),
                        uint64_t(UINT64_MAX)}) {
    SCOPED_TRACE(size);
    FakeImapServer server;
    server.Send("* OK\r\n").HoldSilent();
    ConnectTo(server);
    MakeReader();
    ByteText literal = reader_->ReadLiteral(size);
    EXPECT_FALSE(literal);
    EXPECT_EQ(reader_->last_error(), platform::kWsaEMsgSize);
    EXPECT_TRUE(log_.Contains("Literal size too large."));
    EXPECT_EQ(ImapIsConnected(client_), 0u);  // the stream cannot be followed
    EXPECT_TRUE(events_.events(kImapEventLiteral).empty());
  }
}

TEST_F(LineReaderTest, AnEndlessLineIsRefused) {
  // More than kMaxLineLength bytes without a CRLF.
  const std::string chunk(1 << 20, 'x');
  std::vector<std::string> pieces(static_cast<size_t>(wfimap::kMaxLineLength >> 20) + 2, chunk);
  FakeImapServer server;
  server.Send("* OK\r\n").SendPieces(pieces, 0).HoldSilent();
  ConnectTo(server);
  MakeReader();
  EXPECT_EQ(Line(10), "<null>");
  EXPECT_EQ(reader_->last_error(), platform::kWsaEMsgSize);
  EXPECT_TRUE(log_.Contains("Line too long."));
  EXPECT_EQ(ImapIsConnected(client_), 0u);
}

// --- ImapSocket::ReceiveLine with a failing receive ----------------------

// Plays a list of receive results: text pieces, then failures.
class ScriptedSocket : public ImapSocket {
 public:
  struct Result {
    std::string bytes;  // returned when error == 0
    int error = 0;      // -1 with this Winsock number when set
  };
  std::vector<Result> results;
  size_t next = 0;
  int Receive(char* buffer, int length) override {
    if (next >= results.size()) return 0;
    const Result& r = results[next++];
    if (r.error != 0) {
      platform::SetLastSocketError(r.error);
      return -1;
    }
    int n = static_cast<int>(r.bytes.size()) < length ? static_cast<int>(r.bytes.size()) : length;
    std::memcpy(buffer, r.bytes.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
  }
};

TEST(ImapSocketReceiveLine, APartThatArrivedBeforeAFailureIsKept) {
  ScriptedSocket socket;
  socket.results = {{"* 1 EX", 0}, {"", platform::kWsaETimedOut}};
  char buffer[100];
  const uint32_t generation = socket.generation();
  EXPECT_EQ(socket.ReceiveLine(buffer, 99), 6);
  EXPECT_STREQ(buffer, "* 1 EX");
  EXPECT_EQ(platform::LastSocketError(), platform::kWsaETimedOut);
  EXPECT_EQ(socket.generation(), generation);  // not closed
}

TEST(ImapSocketReceiveLine, AWouldBlockAfterAPartIsNoFailure) {
  ScriptedSocket socket;
  socket.results = {{"* 1 EX", 0}, {"", platform::kWsaEWouldBlock}};
  char buffer[100];
  platform::SetLastSocketError(0);
  EXPECT_EQ(socket.ReceiveLine(buffer, 99), 6);
  EXPECT_EQ(platform::LastSocketError(), 0);
}

TEST(ImapSocketReceiveLine, StopsAtTheCrlfOrAFullBuffer) {
  ScriptedSocket socket;
  socket.results = {{"* 1 ", 0}, {"EXISTS\r", 0}, {"\n* 2", 0}, {"never read", 0}};
  char buffer[100];
  EXPECT_EQ(socket.ReceiveLine(buffer, 99), 15);
  EXPECT_STREQ(buffer, "* 1 EXISTS\r\n* 2");
  ScriptedSocket full;
  full.results = {{"abcdef", 0}, {"ghij", 0}};
  EXPECT_EQ(full.ReceiveLine(buffer, 4), 4);
  EXPECT_STREQ(buffer, "abcd");
}

TEST(ImapSocketReceiveLine, AFirstReceiveThatFailsClosesTheSocket) {
  ScriptedSocket socket;
  socket.results = {{"", platform::kWsaEConnReset}};
  char buffer[100];
  const uint32_t generation = socket.generation();
  EXPECT_EQ(socket.ReceiveLine(buffer, 99), -1);
  EXPECT_NE(socket.generation(), generation);  // closed
  EXPECT_EQ(socket.ReceiveLine(nullptr, 99), -1);
}

}  // namespace
