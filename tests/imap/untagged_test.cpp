// ParseUntagged: the events, the search result, the status counters and
// the mailbox records each kind of untagged line gives. Lines without
// literals are handed over directly; literals come from the scripted
// server through the client's own reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/line_reader.h"
#include "imap/mailbox_record.h"
#include "imap/response_reader.h"
#include "imap/untagged.h"
#include "support/fake_imap_server.h"

namespace {

using wfbase::ByteText;
using wftest::EngineTest;
using wftest::FakeImapServer;
using wftest::RecordedEvent;

// The value is compared for each row that expects an event, so rows for text events carry 0 there.
struct EventRow {
  const char* line;
  int event;           // 0: no event at all
  intptr_t value2;     // for the counting events
  const char* text;    // for the text events; null: not checked
};

// Keywords match in either case. The text of a FLAGS event ends before "\*", so "\Seen $Label \*
// more" gives "\Seen $Label " with its last space kept.
const EventRow kEventRows[] = {
    {"* 5 EXISTS", 2, 5, nullptr},
    {"* 7 exists", 2, 7, nullptr},
    {"* 2 RECENT", 3, 2, nullptr},
    {"* 0 RECENT", 3, 0, nullptr},
    {"* 123456789012 EXISTS", 2, 123456789, nullptr},  // at most nine digits
    {"* 3 EXPUNGE", 12, 3, nullptr},
    {"* 4294967295 EXPUNGE", 12, static_cast<intptr_t>(4294967295u), nullptr},
    {"* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)", 4, 0, "\\Answered \\Flagged \\Deleted \\Seen \\Draft"},
    {"* FLAGS (\\Seen $Label \\* more)", 4, 0, "\\Seen $Label "},
    {"* FLAGS ()", 4, 0, ""},
    {"* OK [UIDVALIDITY 3] UIDs valid", 5, 0, "* OK [UIDVALIDITY 3] UIDs valid"},
    {"* OK [PERMANENTFLAGS (\\Seen \\*)] Limited", 5, 0, "* OK [PERMANENTFLAGS (\\Seen \\*)] Limited"},
    // The keyword is the word where it stands, never a word further on
    // or inside another word.
    {"* NO the word OK inside", 0, 0, nullptr},
    {"* ID (\"name\" \"Dovecot\" \"status\" \"OK\")", 0, 0, nullptr},
    {"* BAD [CLIENTBUG] FLAGS (\\Seen) EXISTS", 0, 0, nullptr},
    {"* OKAY then", 0, 0, nullptr},
    {"* EXISTS 5", 0, 0, nullptr},            // EXISTS stands after the number
    {"* 5 EXISTSX", 0, 0, nullptr},
    {"* 5 FLAGS (\\Seen)", 0, 0, nullptr},    // FLAGS stands first
    {"* 5 OK", 0, 0, nullptr},
    {"* 12 RECENT EXISTS", 3, 12, nullptr},
    {"* OK [ALERT] Quota nearly full; BYE soon", 5, 0, "* OK [ALERT] Quota nearly full; BYE soon"},
    {"*   BYE   spaces first", 6, 0, "*   BYE   spaces first"},
    {"* 6  EXISTS", 2, 6, nullptr},
    {"* ENABLED CONDSTORE QRESYNC", 0, 0, nullptr},
    {"* NAMESPACE ((\"\" \"/\")) NIL ((\"Shared/\" \"/\"))", 0, 0, nullptr},
    {"* VANISHED (EARLIER) 41,43:116", 0, 0, nullptr},
    {"* PREAUTH IMAP4rev1 server logged in; OK", 0, 0, nullptr},
    {"* BYE Logging out", 6, 0, "* BYE Logging out"},
    {"* CAPABILITY IMAP4rev1 LITERAL+ IDLE", 8, 0, "IMAP4rev1 LITERAL+ IDLE"},
    {"* capability IMAP4rev1", 8, 0, "IMAP4rev1"},
    {"+ OK go ahead", 5, 0, "+ OK go ahead"},
    // The FETCH parser's, which raises no status event of its own;
    // without a source it answers 5.
    {"* 1 FETCH (FLAGS (\\Seen) UID 4)", 0, 0, nullptr},
    {"* SEARCH 1 2 3", 0, 0, nullptr},                    // stored, never raised
    {"* BAD nothing known here", 0, 0, nullptr},
    {"*", 0, 0, nullptr},
    {"+", 0, 0, nullptr},
    {"* ", 0, 0, nullptr},
    {"* 5", 0, 0, nullptr},
};

class UntaggedTest : public EngineTest {
 protected:
  // Passes no reader, so a line that needs more data from the connection cannot get it. The line
  // is an owned copy because ParseUntagged takes the address of a ByteText.
  int Parse(const std::string& text) {
    ByteText line = ByteText::TryCopy(text.c_str());
    return wfimap::ParseUntagged(client_, &line, line.length(), nullptr);
  }
};

TEST_F(UntaggedTest, EventsOfEachKeyword) {
  for (size_t i = 0; i < sizeof(kEventRows) / sizeof(kEventRows[0]); ++i) {
    const EventRow& row = kEventRows[i];
    // Without this, events of earlier rows would be counted against the current one.
    events_.Clear();
    const bool fetch = std::string(row.line).find("FETCH") != std::string::npos;
    // An unknown or unfinished line is no error and gives 0 like a known one; just the FETCH row,
    // which lacks a source, gives 5.
    EXPECT_EQ(Parse(row.line), fetch ? 5 : 0) << "row " << i;
    const std::vector<RecordedEvent> seen = events_.events();
    if (row.event == 0) {
      // GoogleTest evaluates the message only when the check fails, so seen[0] is not touched
      // while the list is empty.
      EXPECT_TRUE(seen.empty()) << "row " << i << ": " << row.line << " raised " << seen[0];
      continue;
    }
    // Exactly one event is required, so "* 12 RECENT EXISTS" must raise RECENT and must not raise
    // EXISTS too.
    ASSERT_EQ(seen.size(), 1u) << "row " << i << ": " << row.line;
    EXPECT_EQ(seen[0].event, row.event) << "row " << i;
    EXPECT_EQ(seen[0].value2, row.value2) << "row " << i;
    if (row.text != nullptr) {
      EXPECT_EQ(events_.texts(row.event), (std::vector<std::string>{row.text})) << "row " << i;
    }
  }
}

// The lines build on each other: the result of the first must outlive the empty search, and the
// third must then replace it and not add to it.
TEST_F(UntaggedTest, SearchReplacesTheResultWithoutAnEvent) {
  Parse("* SEARCH 2 4 6");
  ASSERT_NE(client_->search_result.get(), nullptr);
  EXPECT_STREQ(client_->search_result.get(), "2 4 6");
  Parse("* SEARCH");  // nothing found: the text is empty and leaves the result
  EXPECT_STREQ(client_->search_result.get(), "2 4 6");
  Parse("* search 9");
  EXPECT_STREQ(client_->search_result.get(), "9");
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(UntaggedTest, StatusSetsTheCountersItNamesAndLeavesTheOthers) {
  // None of the lines below sends -7, so a counter that still holds it was not written.
  client_->status_messages = -7;
  client_->status_recent = -7;
  client_->status_uidnext = -7;
  client_->status_uidvalidity = -7;
  client_->status_unseen = -7;
  Parse("* STATUS INBOX (MESSAGES 4 UIDNEXT 5)");
  ASSERT_NE(client_->status_mailbox.get(), nullptr);
  EXPECT_STREQ(client_->status_mailbox.get(), "INBOX");
  EXPECT_EQ(client_->status_messages, 4);
  EXPECT_EQ(client_->status_uidnext, 5);
  EXPECT_EQ(client_->status_recent, -7);
  EXPECT_EQ(client_->status_uidvalidity, -7);
  EXPECT_EQ(client_->status_unseen, -7);

  // The counters come in another order and partly in lower case, so they have to be found by name
  // and not by position.
  Parse("* STATUS \"My Folder\" (unseen 2 RECENT 1 UIDVALIDITY 4294967295)");
  EXPECT_STREQ(client_->status_mailbox.get(), "My Folder");
  EXPECT_EQ(client_->status_unseen, 2);
  EXPECT_EQ(client_->status_recent, 1);
  EXPECT_EQ(client_->status_uidvalidity, -1);  // all 32 bits kept
  // Still the 4 from the first line, though this one is about another mailbox: the counters are
  // shared and not reset for each STATUS.
  EXPECT_EQ(client_->status_messages, 4);
  EXPECT_TRUE(events_.events().empty());
}

// The expected fields of one record. A null delimiter stands for NIL on the wire, while "" would
// be an empty string.
struct MailboxRow {
  const char* line;
  const char* attributes;  // null: null
  const char* delimiter;
  const char* name;
};

TEST_F(UntaggedTest, ListAndLsubGiveMailboxRecords) {
  const MailboxRow rows[] = {
      {"* LIST (\\HasNoChildren) \"/\" INBOX", "\\HasNoChildren", "/", "INBOX"},
      {"* LIST (\\Noselect \\HasChildren) \"/\" Archive", "\\Noselect \\HasChildren", "/", "Archive"},
      {"* LSUB () NIL \"My Folder\"", "", nullptr, "\"My Folder\""},  // the quotes stay
      // A quoted delimiter is unescaped; the name stays as sent.
      {"* LIST () \"\\\\\" back", "", "\\", "back"},
      {"* LIST (\\HasNoChildren) \"\\\\\" \"Projects\\\\2025\"", "\\HasNoChildren", "\\",
       "\"Projects\\\\2025\""},
      {"* LIST (\\HasNoChildren) \".\" \"Say \\\"hi\\\"\"", "\\HasNoChildren", ".", "\"Say \\\"hi\\\"\""},
      {"* LIST (\\HasNoChildren) \"/\" \"ESEARCH\"", "\\HasNoChildren", "/", "\"ESEARCH\""},
      {"* list () \".\" a.b c", "", ".", "a.b c"},  // the rest of the line, unchanged
  };
  const size_t count = sizeof(rows) / sizeof(rows[0]);
  // All lines are parsed before anything is checked, so this also shows that the list grows in the
  // order of the lines and earlier records are kept.
  for (size_t i = 0; i < count; ++i) Parse(rows[i].line);
  ASSERT_EQ(client_->mailbox_list.size(), count);
  const std::vector<RecordedEvent> seen = events_.events(1);
  ASSERT_EQ(seen.size(), count);
  for (size_t i = 0; i < count; ++i) {
    const MailboxFields& fields = client_->mailbox_list[i]->fields;
    // The event hands out the record's own address, so it must match the entry at the same place
    // in the list.
    EXPECT_EQ(seen[i].value1, reinterpret_cast<intptr_t>(client_->mailbox_list[i].get())) << "row " << i;
    if (rows[i].attributes == nullptr) {
      EXPECT_EQ(fields.attributes, nullptr) << "row " << i;
    } else {
      ASSERT_NE(fields.attributes, nullptr) << "row " << i;
      EXPECT_STREQ(fields.attributes, rows[i].attributes) << "row " << i;
    }
    if (rows[i].delimiter == nullptr) {
      EXPECT_EQ(fields.delimiter, nullptr) << "row " << i;
    } else {
      ASSERT_NE(fields.delimiter, nullptr) << "row " << i;
      EXPECT_STREQ(fields.delimiter, rows[i].delimiter) << "row " << i;
    }
    ASSERT_NE(fields.name, nullptr) << "row " << i;
    EXPECT_STREQ(fields.name, rows[i].name) << "row " << i;
  }
}

// Lines with literals, read from the scripted server through the
// connection's reader (no monitor), routed as a command routes them.
class UntaggedLiteralTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WithoutMonitor();
  }
  // Routes every line the server sends until `last` has been routed.
  void RouteUntil(const std::string& last) {
    LineReader& reader = client_->reader;
    // The bound turns a missed end marker into a failure instead of an endless loop; a silent
    // server already fails after one read of 5 seconds.
    for (int i = 0; i < 50; ++i) {
      ByteText line = reader.ReadLine(5);
      ASSERT_TRUE(line) << "no line, error " << reader.last_error();
      // Compared before the call below, which gets the line's address and may change it.
      const bool done = last == line.get();
      // The same reader is handed on, so literals that the line announces are taken from the
      // stream before the next ReadLine.
      wfimap::DispatchLine(client_, &line, &reader);
      if (done) return;
    }
    FAIL() << "never saw " << last;
  }
};

// The 12 announced bytes are the name with its inner quotes, and they are stored as sent. A size
// of 0 gives an empty name, not a null one.
TEST_F(UntaggedLiteralTest, AListNameSentAsALiteral) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .SendPieces({"* LIST (\\HasNoChildren) \"/\" {12}\r\n", "My \"odd\" box", "\r\n* 9 EXISTS\r\n"}, 30)
      .Send("* LSUB () \"/\" {0}\r\n\r\n* end\r\n")
      .HoldSilent();
  ConnectTo(server);
  RouteUntil("* end");
  ASSERT_EQ(client_->mailbox_list.size(), 2u);
  EXPECT_STREQ(client_->mailbox_list[0]->fields.name, "My \"odd\" box");
  EXPECT_STREQ(client_->mailbox_list[0]->fields.attributes, "\\HasNoChildren");
  EXPECT_STREQ(client_->mailbox_list[1]->fields.name, "");
  EXPECT_EQ(events_.events(2), (std::vector<RecordedEvent>{{2, 0, 9}}));  // the stream stayed in step
}

// The response goes on after the 9 bytes of "My Folder", so the counters have to be read from the
// line part that follows the literal.
TEST_F(UntaggedLiteralTest, AStatusMailboxSentAsALiteral) {
  FakeImapServer server;
  server.Send("* OK\r\n").Send("* STATUS {9}\r\nMy Folder (MESSAGES 3 UNSEEN 1)\r\n* end\r\n").HoldSilent();
  ConnectTo(server);
  RouteUntil("* end");
  ASSERT_NE(client_->status_mailbox.get(), nullptr);
  EXPECT_STREQ(client_->status_mailbox.get(), "My Folder");
  EXPECT_EQ(client_->status_messages, 3);
  EXPECT_EQ(client_->status_unseen, 1);
}

TEST_F(UntaggedLiteralTest, FetchLiteralsSplitAcrossReadsAreConsumedWhole) {
  // Sent in three parts of 3000, 9000 and 8000 bytes, the last of them in one piece with the text
  // that follows the literal.
  const std::string body(20000, 'b');
  FakeImapServer server;
  server.Send("* OK\r\n")
      .SendPieces({"* 1 FETCH (UID 7 RFC822 {20000}\r\n", body.substr(0, 3000), body.substr(3000, 9000),
                   body.substr(12000) + " FLAGS (\\Seen) BODY[HEADER] {5}", "\r\n* 5 ", "EXISTS\r\n)\r\n"},
                  20)
      .Send("* 2 FETCH (BODY[] {3}\r\n* 6 EXISTS\r\n)\r\n* 7 EXISTS\r\n* end\r\n")
      .HoldSilent();
  ConnectTo(server);
  RouteUntil("* end");
  // "* 5 EXISTS" and "* 6 EXISTS" inside literals are data, not responses.
  EXPECT_EQ(events_.events(2), (std::vector<RecordedEvent>{{2, 0, 7}}));
  // The first literal came from the network: progress events, then (0, 0).
  const std::vector<RecordedEvent> progress = events_.events(10);
  // How many events lie in between depends on how the data arrives, so only the first and the last
  // are compared.
  ASSERT_GE(progress.size(), 2u);
  // The first event carries the announced size of 20000 with nothing read yet.
  EXPECT_EQ(progress.front(), (RecordedEvent{10, 20000, 0}));
  EXPECT_EQ(progress.back(), (RecordedEvent{10, 0, 0}));
  EXPECT_TRUE(client_->collected_text.empty() || client_->collected_text.find("EXISTS") == std::string::npos);
}

// The sizes are one beyond 64 bits, the largest 32-bit value and the largest 64-bit value, each in
// another kind of response, so the refusal cannot depend on the keyword.
TEST_F(UntaggedLiteralTest, AnAbsurdLiteralSizeEndsTheResponseWithoutAllocating) {
  const char* const lines[] = {
      "* 1 FETCH (RFC822 {99999999999999999999999}\r\n",
      "* LIST () \"/\" {4294967295}\r\n",
      "* FLAGS {18446744073709551615}\r\n",
  };
  for (const char* text : lines) {
    // Each size needs a new server and connection, because the refusal closes the one in use.
    FakeImapServer server;
    server.Send("* OK\r\n").Send(text).HoldSilent();
    ConnectTo(server);
    LineReader& reader = client_->reader;
    ByteText line = reader.ReadLine(5);
    ASSERT_TRUE(line) << text;
    // The result is 0 here too: the refusal shows in the log and in the closed connection, not in
    // the return value.
    EXPECT_EQ(wfimap::DispatchLine(client_, &line, &reader), 0) << text;
    EXPECT_TRUE(log_.Contains("Literal size too large.")) << text;
    EXPECT_EQ(ImapIsConnected(client_), 0u) << text;  // the stream cannot be followed past it
    // The LIST line has valid attributes and a delimiter, but without its name it must not leave a
    // half-filled record.
    EXPECT_TRUE(client_->mailbox_list.empty()) << text;
    // Otherwise the message of this round would satisfy the log check of the next.
    log_.Clear();
    server.Stop();
  }
}

}  // namespace
