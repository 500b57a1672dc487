// MemorySource and the response path over it: the reading rules (each row
// once from a string, once from the end of readable memory), then whole
// responses with literals routed as a command routes them, without a
// socket or a thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_util.h"
#include "support/guard_page.h"
#include "imap/client_record.h"
#include "imap/envelope_record.h"
#include "imap/memory_source.h"
#include "imap/response_reader.h"
#include "platform/error.h"

namespace {

using wfbase::ByteText;
using wfimap::MemorySource;
using wftest::EngineTest;
using wftest::RecordedEvent;

constexpr long kLine = -1;  // a ReadLine step; any other step is ReadLiteral(step)
constexpr long kPoll = -2;  // a ReadLine(0) step

struct ReadRow {
  std::string bytes;
  std::vector<long> steps;
  std::vector<const char*> results;  // per step; null: no text
  int last_error;                    // after the last step
  std::vector<RecordedEvent> events;
  const char* logged;  // a refusal message, or null
};

const std::vector<ReadRow>& ReadRows() {
  static const std::vector<ReadRow> rows = {
      // Reading on past the end meets the connection's close: 10057.
      {"a\r\nbb\r\n\r\nccc\r\n", {kLine, kLine, kLine, kLine, kLine}, {"a", "bb", "", "ccc", nullptr},
       platform::kWsaENotConn, {}, nullptr},
      {std::string("* a\0b\0\r\n", 8), {kLine}, {"* a b "}, 0, {}, nullptr},  // each NUL a space
      {"* 1 EXI", {kLine, kLine}, {nullptr, nullptr}, platform::kWsaENotConn, {}, nullptr},  // a partial line is dropped
      {"x\r", {kLine}, {nullptr}, platform::kWsaENotConn, {}, nullptr},
      // A bare LF ends a line; a CR elsewhere than before the LF is the line's.
      {"\n\r\nx\r\n", {kLine, kLine, kLine}, {"", "", "x"}, 0, {}, nullptr},
      {"* 1 EXISTS\n* 2 EXISTS\r\n* 3\rRECENT\n", {kLine, kLine, kLine}, {"* 1 EXISTS", "* 2 EXISTS", "* 3\rRECENT"},
       0, {}, nullptr},
      {"a\r\r\n\rb\r\n", {kLine, kLine}, {"a\r", "\rb"}, 0, {}, nullptr},
      // A poll takes only what is there: no line left is no close yet.
      {"a\n* 1 EXI", {kPoll, kPoll, kPoll}, {"a", nullptr, nullptr}, 0, {}, nullptr},
      {"{5}\r\nhello   )\r\n", {kLine, 5, kLine}, {"{5}", "hello", ")"}, 0, {}, nullptr},
      {std::string("\0ab\0 \0)\r\n", 9), {4, kLine}, {" ab ", ")"}, 0, {}, nullptr},  // spaces after it dropped
      {"{0}\r\n)\r\n", {kLine, 0, kLine}, {"{0}", "", ")"}, 0, {}, nullptr},
      {"", {0, kLine}, {"", nullptr}, platform::kWsaENotConn, {}, nullptr},
      {"hel", {5, kLine}, {nullptr, nullptr}, platform::kWsaENotConn, {{10, 5, 0}}, nullptr},  // closed inside it
      {"a\r\n", {static_cast<long>(wfimap::kMaxLiteralSize) + 1}, {nullptr}, platform::kWsaEMsgSize, {},
       "Literal size too large."},  // and the rest is never read
  };
  return rows;
}

class MemorySourceTest : public EngineTest {
 protected:
  void RunRow(const ReadRow& row, const char* bytes, size_t index, const char* how) {
    events_.Clear();
    log_.Clear();
    MemorySource source(bytes, row.bytes.size(), client_);
    for (size_t i = 0; i < row.steps.size(); ++i) {
      ByteText got = row.steps[i] == kLine   ? source.ReadLine(5)
                     : row.steps[i] == kPoll ? source.ReadLine(0)
                                             : source.ReadLiteral(static_cast<uint64_t>(row.steps[i]));
      const char* want = row.results[i];
      if (want == nullptr) {
        EXPECT_FALSE(got) << how << " row " << index << " step " << i << ": " << got.get();
      } else {
        ASSERT_TRUE(got) << how << " row " << index << " step " << i;
        EXPECT_EQ(std::string(got.get(), got.length()), want) << how << " row " << index << " step " << i;
        EXPECT_EQ(got.get()[got.length()], '\0') << how << " row " << index;
      }
    }
    EXPECT_EQ(source.last_error(), row.last_error) << how << " row " << index;
    EXPECT_EQ(events_.events(), row.events) << how << " row " << index;
    if (row.logged != nullptr) EXPECT_TRUE(log_.Contains(row.logged)) << how << " row " << index;
    // What is left is no line; after that (or a refusal) the source is closed.
    EXPECT_FALSE(source.ReadLine(5)) << how << " row " << index;
    EXPECT_EQ(source.WaitReadable(5), -1) << how << " row " << index;
    // and every later read reports what closed it.
    EXPECT_FALSE(source.ReadLiteral(1)) << how << " row " << index;
    EXPECT_EQ(source.last_error(), row.last_error != 0 ? row.last_error : platform::kWsaENotConn)
        << how << " row " << index;
  }
};

TEST_F(MemorySourceTest, ReadsByTheReadersRules) {
  const std::vector<ReadRow>& rows = ReadRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    RunRow(rows[i], rows[i].bytes.data(), i, "string");
    wftest::GuardedText guarded(rows[i].bytes);
    ASSERT_NE(guarded.c_str(), nullptr);
    RunRow(rows[i], guarded.c_str(), i, "guarded");
  }
}

TEST_F(MemorySourceTest, ALineReachingTheBoundIsRefused) {
  std::string bytes(wfimap::kMaxLineLength - 1, 'x');
  bytes += "\r\n";
  MemorySource fits(bytes.data(), bytes.size(), client_);
  EXPECT_EQ(fits.ReadLine(5).length(), wfimap::kMaxLineLength - 1);
  bytes.insert(0, "x");  // now the CRLF starts at the bound
  MemorySource refused(bytes.data(), bytes.size(), client_);
  EXPECT_FALSE(refused.ReadLine(5));
  EXPECT_EQ(refused.last_error(), platform::kWsaEMsgSize);
  EXPECT_TRUE(log_.Contains("Line too long."));
  EXPECT_EQ(refused.WaitReadable(5), -1);
}

// Whole responses, routed through WaitForCompletion (tag 100) as a command
// routes them, each with a client of its own; each row's check looks at
// what the client made of them.
struct RoutedClient {
  RoutedClient() {
    ImapClientConfig config{};
    config.log = &wftest::LogRecorder::Callback;
    config.log_user = reinterpret_cast<intptr_t>(&log);
    client = ImapCreateClient(&config);
    ImapSetStatusCallback(client, &wftest::EventRecorder::Callback, reinterpret_cast<intptr_t>(&events));
  }
  ~RoutedClient() { ImapDestroyClient(client); }
  RoutedClient(const RoutedClient&) = delete;
  RoutedClient& operator=(const RoutedClient&) = delete;

  wftest::LogRecorder log;
  wftest::EventRecorder events;
  ImapHandle client;
};

struct ResponseRow {
  const char* name;
  std::string stream;
  uint32_t result;  // of the first WaitForCompletion
  void (*check)(const RoutedClient& routed);
};

std::string Text(const ByteText& text) { return text ? std::string(text.get(), text.length()) : "<null>"; }

const std::string kMessage = "Subject: m\r\n\r\n" + std::string(9000, 'z') + "\r\n";

const std::vector<ResponseRow>& ResponseRows() {
  static const std::vector<ResponseRow> rows = {
      {"a LIST name and an LSUB name as literals, the stream in step",
       "* LIST (\\HasNoChildren) \"/\" {12}\r\nMy \"odd\" box\r\n* 9 EXISTS\r\n"
       "* LSUB () \"/\" {0}\r\n\r\n100 OK\r\n",
       kImapOk,
       [](const RoutedClient& r) {
         ASSERT_EQ(r.client->mailbox_list.size(), 2u);
         EXPECT_STREQ(r.client->mailbox_list[0]->fields.name, "My \"odd\" box");
         EXPECT_STREQ(r.client->mailbox_list[0]->fields.attributes, "\\HasNoChildren");
         EXPECT_STREQ(r.client->mailbox_list[1]->fields.name, "");
         EXPECT_EQ(r.events.events(2), (std::vector<RecordedEvent>{{2, 0, 9}}));
       }},
      {"a STATUS mailbox as a literal", "* STATUS {9}\r\nMy Folder (MESSAGES 3 UNSEEN 1)\r\n100 OK\r\n", kImapOk,
       [](const RoutedClient& r) {
         EXPECT_EQ(Text(r.client->status_mailbox), "My Folder");
         EXPECT_EQ(r.client->status_messages, 3);
         EXPECT_EQ(r.client->status_unseen, 1);
       }},
      {"FETCH literals of every kind; lines and a tag inside them are data",
       "* 1 FETCH (RFC822 {" + std::to_string(kMessage.size()) + "}\r\n" + kMessage +
           " RFC822.HEADER {12}\r\nSubject: m\r\n RFC822.TEXT {3}\r\nxyz BODY[2] {4}\r\n" + std::string("\0ab\0", 4) +
           " ENVELOPE (NIL {7}\r\nLiteral (({3}\r\nBob NIL \"b\" \"x.org\")) NIL NIL NIL NIL NIL NIL NIL)"
           " BINARY[3] {22}\r\n100 NO x\r\n* 6 EXISTS\r\n)\r\n* 7 EXISTS\r\n100 OK done\r\n",
       kImapOk,
       [](const RoutedClient& r) {
         ASSERT_TRUE(r.client->current_record);
         const EnvelopeRecord& record = *r.client->current_record;
         EXPECT_EQ(Text(record.message), kMessage);
         EXPECT_EQ(record.size, kMessage.size());
         EXPECT_EQ(Text(record.header), "Subject: m\r\n");
         EXPECT_EQ(Text(record.text), "xyz");
         EXPECT_EQ(Text(record.section), "2");
         EXPECT_EQ(Text(record.section_content), " ab ");  // buffered with its line: NULs are spaces
         EXPECT_EQ(Text(record.subject), "Literal");
         ASSERT_TRUE(record.from);
         EXPECT_EQ(Text(record.from->personal_name), "Bob");
         EXPECT_EQ(record.items_present, 0x80u | 0x40u | 0x400u | 0x800u | 0x10u);
         EXPECT_EQ(r.events.events(2), (std::vector<RecordedEvent>{{2, 0, 7}}));
         EXPECT_TRUE(r.events.events(10).empty());  // every literal was there already
         EXPECT_TRUE(r.log.Contains("Getting " + std::to_string(kMessage.size()) + " Bytes.\r\n"));
         EXPECT_EQ(ImapGetLastErrorText(r.client), nullptr);  // completed on the real line
       }},
      {"an absurd FETCH literal size ends the response without allocating",
       "* 1 FETCH (RFC822 {99999999999999999999999}\r\n100 OK\r\n", kImapLineFailed,
       [](const RoutedClient& r) {
         EXPECT_TRUE(r.log.Contains("Literal size too large."));
         EXPECT_TRUE(r.log.Contains("Next Line was not sent.\r\n"));
       }},
      {"an absurd LIST name size", "* LIST () \"/\" {4294967295}\r\n100 OK\r\n", kImapLineFailed,
       [](const RoutedClient& r) {
         EXPECT_TRUE(r.log.Contains("Literal size too large."));
         EXPECT_TRUE(r.client->mailbox_list.empty());
       }},
      {"a stream that ends inside a literal", "* 1 FETCH (RFC822 {40}\r\nshort",
       static_cast<uint32_t>(platform::kWsaENotConn),
       [](const RoutedClient& r) {
         EXPECT_EQ(r.events.events(10), (std::vector<RecordedEvent>{{10, 40, 0}}));
         EXPECT_TRUE(r.log.Contains("Next Line was not sent.\r\n"));
         ASSERT_TRUE(r.client->current_record);
         EXPECT_FALSE(r.client->current_record->message);
       }},
  };
  return rows;
}

TEST(MemorySourceResponses, LiteralsRouteAsACommandsDo) {
  const std::vector<ResponseRow>& rows = ResponseRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name);
    RoutedClient routed;
    ASSERT_NE(routed.client, InvalidImapHandle());
    MemorySource source(rows[i].stream.data(), rows[i].stream.size(), routed.client);
    char completion[wfimap::kCompletionLineSize + 1];
    const uint32_t result = wfimap::WaitForCompletion(routed.client, &source, 100, completion);
    EXPECT_EQ(result, rows[i].result);
    if (result == kImapOk) {
      EXPECT_EQ(std::string(completion).substr(0, 6), "100 OK");
      EXPECT_EQ(wfimap::CheckCompletion(routed.client, completion), kImapOk);
      EXPECT_EQ(source.unread(), 0u);
    }
    rows[i].check(routed);
  }
}

}  // namespace
