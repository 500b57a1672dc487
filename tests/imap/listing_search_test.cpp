// The results commands hand back: the name list of a listing, the search
// result, the FETCH record; and FETCH responses with literals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/imap_client.h"
#include "imap/mailbox_record.h"
#include "platform/thread.h"
#include "support/fake_imap_server.h"

namespace {

using wftest::EngineTest;
using wftest::FakeImapServer;
using wftest::RecordedEvent;

// Walks the array up to its closing null entry, so each listing must end with one. A null array
// gives an empty vector, which lets a caller compare the result before it has checked the pointer.
std::vector<std::string> Names(const MailboxFields* const* names) {
  std::vector<std::string> out;
  for (; names != nullptr && *names != nullptr; ++names) out.push_back((*names)->name);
  return out;
}

// Adds nothing of its own; the client, the event and log recorders and ConnectTo are inherited
// from EngineTest.
class ListingSearchTest : public EngineTest {};

TEST_F(ListingSearchTest, AListingGivesANullTerminatedNameListInArrivalOrder) {
  FakeImapServer server;
  // The three LIST lines bring a name in each form: a bare word, a nine-byte literal and a quoted
  // string. In the second exchange the line tagged 100 must not complete command 101.
  server.Send("* OK\r\n")
      .Expect("100 LIST \"\" \"*\"")
      .Send("* LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST () \"/\" {9}\r\nMy Folder\r\n"
            "* LIST () \"/\" \"Sent Items\"\r\n100 OK done\r\n")
      .Expect("101 LIST \"\" \"*\"")
      .Send("100 OK but not ours\r\n101 OK nothing\r\n")
      .HoldSilent();
  ConnectTo(server);
  const MailboxFields* const* names = nullptr;
  ASSERT_EQ(ImapListMailboxes(client_, "\"\"", "\"*\"", &names), 0u);
  EXPECT_EQ(Names(names), (std::vector<std::string>{"INBOX", "My Folder", "\"Sent Items\""}));
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[3], nullptr);
  EXPECT_STREQ(names[0]->attributes, "\\HasNoChildren");
  EXPECT_STREQ(names[1]->delimiter, "/");
  // Event 1 is raised once for each LIST line, the one with the literal included.
  EXPECT_EQ(events_.events(1).size(), 3u);

  // The next listing starts afresh; with no LIST lines only the null.
  ASSERT_EQ(ImapListMailboxes(client_, "\"\"", "\"*\"", &names), 0u);
  // An empty listing is a valid array whose first entry is null, not a null pointer, so a caller
  // can loop over it without a special case.
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[0], nullptr);
  EXPECT_TRUE(client_->mailbox_list.empty());
  ImapDisconnect(client_);
  server.Stop();
  // The index into mismatches is evaluated only when the expectation fails, so an empty list is
  // never indexed.
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(ListingSearchTest, AFailedListingLeavesOrNullsTheOutParameter) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 LIST \"\" \"*\"")
      .Send("100 NO no\r\n")
      .Expect("101 LSUB \"\" \"*\"")
      .Send("101 BAD bad\r\n")
      .HoldSilent();
  ConnectTo(server);
  // A known address other than null lets the checks below tell a pointer left alone from one set
  // to null.
  const MailboxFields* dummy[1] = {nullptr};
  const MailboxFields* const* names = dummy;
  // The return value tells the refusals apart: NO gives 3 here, and BAD gives 2 for the LSUB
  // below.
  EXPECT_EQ(ImapListMailboxes(client_, "\"\"", "\"*\"", &names), 3u);
  EXPECT_EQ(names, dummy);  // untouched
  EXPECT_EQ(ImapListSubscribed(client_, "\"\"", "\"*\"", &names), 2u);
  EXPECT_EQ(names, nullptr);
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(ListingSearchTest, SearchHandsBackTheSearchText) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 SEARCH ALL")
      .Send("* SEARCH 1 2 3 5 8\r\n100 OK\r\n")
      .Expect("101 UID SEARCH CHARSET UTF-8 TEXT x")
      .Send("101 OK nothing found\r\n")
      .Expect("102 SEARCH ALL")
      .Send("* SEARCH 4\r\n102 NO sorry\r\n")
      .HoldSilent();
  ConnectTo(server);
  const char* result = nullptr;
  // The last argument picks the command: 0 sends SEARCH, 1 sends UID SEARCH, as the scripted lines
  // for tags 100 and 101 show.
  ASSERT_EQ(ImapSearch(client_, "", "ALL", &result, 0), 0u);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "1 2 3 5 8");
  ASSERT_EQ(ImapSearch(client_, "CHARSET UTF-8", "TEXT x", &result, 1), 0u);
  EXPECT_EQ(result, nullptr);  // no SEARCH line: the old result is gone too
  // The server sends "* SEARCH 4" before its NO. The pointer is null before this call, so the
  // check after it shows that a failed search does not hand out the 4.
  EXPECT_EQ(ImapSearch(client_, "", "ALL", &result, 0), 3u);
  EXPECT_EQ(result, nullptr);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(ListingSearchTest, ASearchTheMonitorReadsReplacesTheResultButTheOldTextStaysUntilTheNextCommand) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 SEARCH ALL")
      .Send("* SEARCH 1 2 3\r\n100 OK\r\n")
      .Pause(50)
      .Send("* SEARCH 9\r\n")
      .Expect("101 NOOP")
      .Send("101 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  const char* result = nullptr;
  ASSERT_EQ(ImapSearch(client_, "", "ALL", &result, 0), 0u);
  ASSERT_NE(result, nullptr);
  // Nothing signals a replaced result, so the test polls: 5000 sleeps of 2 ms give the monitor
  // about ten seconds. If it never stores the 9, the loop just ends and the checks below fail.
  for (int i = 0; i < 5000 && !(client_->search_result && std::string(client_->search_result.get()) == "9"); ++i) {
    platform::SleepMs(2);
  }
  ASSERT_TRUE(client_->search_result);
  EXPECT_STREQ(client_->search_result.get(), "9");  // replaced silently
  EXPECT_TRUE(events_.events().empty());
  EXPECT_STREQ(result, "1 2 3");  // what the owner holds is still there
  EXPECT_EQ(ImapNoop(client_), 0u);
  // Starting the NOOP dropped the retired text that the earlier pointer referred to, so result
  // must not be read from here on.
  EXPECT_FALSE(client_->retired_search_result);
  ImapDisconnect(client_);
  server.Stop();
}

TEST_F(ListingSearchTest, FetchResponsesWithLiteralsSplitAcrossReadsKeepTheStreamInStep) {
  // The message is 14 + 9000 + 2 = 9016 bytes. Cut at 5000, its literal cannot arrive in one piece
  // and its last 4016 bytes share a piece with the start of the next response.
  const std::string message = "Subject: m\r\n\r\n" + std::string(9000, 'z') + "\r\n";
  FakeImapServer server;
  // The second literal is the four bytes "100 ", and "OK FLAGS ())" follows it. A reader that lost
  // count of the literal would see a line starting "100 OK" and end the command too early.
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1:2 (RFC822 FLAGS)")
      .SendPieces({"* 1 FETCH (RFC822 {" + std::to_string(message.size()) + "}\r\n", message.substr(0, 5000),
                   message.substr(5000) + " FLAGS (\\Seen))\r\n* 2 FETCH (RFC822 {4}\r\n100 ", "O",
                   "K FLAGS ())\r\n* 3 EXISTS\r\n100 OK fetched\r\n"},
                  20)
      .Expect("101 NOOP")
      .Send("101 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  EXPECT_EQ(ImapFetch(client_, "1:2", "(RFC822 FLAGS)", &record, 0), 0u);
  // "100 O" inside the second literal is data, not the completion.
  EXPECT_EQ(ImapGetLastErrorText(client_), nullptr);
  // The EXISTS line stands between the second FETCH and the real completion, so its single event
  // shows that reading resumed at the right byte.
  EXPECT_EQ(events_.events(2), (std::vector<RecordedEvent>{{2, 0, 3}}));
  EXPECT_EQ(ImapNoop(client_), 0u);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(ListingSearchTest, AFetchWhoseLiteralIsAbsurdEndsCleanly) {
  FakeImapServer server;
  // The size is 1000 times 2^32. Cut to 32 bits it would be 0, and the response would seem to go
  // on normally to "100 OK".
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1 RFC822")
      .Send("* 1 FETCH (RFC822 {4294967296000}\r\nxx\r\n100 OK\r\n")
      .HoldSilent();
  ConnectTo(server);
  EnvelopeRecord* record = nullptr;
  const uint32_t result = ImapFetch(client_, "1", "RFC822", &record, 0);
  EXPECT_NE(result, 0u);
  EXPECT_EQ(record, nullptr);
  EXPECT_TRUE(log_.Contains("Literal size too large."));
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  // A command that fails while reading must give up its busy count just as a successful one does.
  EXPECT_EQ(client_->busy.Get(), 0);
  server.Stop();
}

// Listings as servers send them. Only LIST and LSUB lines are mailbox
// records: an XLIST line (Gmail's and Exchange's older listing, sent to
// clients that asked for it or by proxies that pass it through) is
// neither. A quoted delimiter is unescaped; names stay as the server
// sent them, quotes and escapes kept, so that they go back unchanged.
struct ListingRow {
  const char* name;
  const char* response;  // before the completion
  std::vector<std::string> names;
  std::vector<std::string> delimiters;
};

TEST_F(ListingSearchTest, ListingsAsServersSendThem) {
  // Backslashes are escaped twice here: four in the source are two on the wire. The delimiter is
  // unescaped to one, while a name keeps both.
  const ListingRow rows[] = {
      {"Gmail-style XLIST lines among the LIST lines",
       "* XLIST (\\HasNoChildren \\Inbox) \"/\" \"Inbox\"\r\n"
       "* XLIST (\\Noselect \\HasChildren) \"/\" \"[Gmail]\"\r\n"
       "* XLIST (\\HasNoChildren \\AllMail) \"/\" \"[Gmail]/All Mail\"\r\n"
       "* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
       "* LIST (\\HasNoChildren \\All) \"/\" \"[Gmail]/All Mail\"\r\n",
       {"\"INBOX\"", "\"[Gmail]/All Mail\""},
       {"/", "/"}},
      {"a server whose hierarchy delimiter is a backslash, quoted",
       "* LIST (\\HasChildren) \"\\\\\" INBOX\r\n"
       "* LIST (\\HasNoChildren) \"\\\\\" \"Public Folders\\\\Team \\\"A\\\"\"\r\n"
       "* LIST (\\HasNoChildren) \"\\\\\" INBOX\\\\Archive\r\n",
       {"INBOX", "\"Public Folders\\\\Team \\\"A\\\"\"", "INBOX\\\\Archive"},
       {"\\", "\\", "\\"}},
      {"LIST lines whose names hold the other keywords",
       "* LIST (\\HasNoChildren) \".\" \"ESEARCH\"\r\n* LIST (\\HasNoChildren) \".\" XLIST.STATUS\r\n",
       {"\"ESEARCH\"", "XLIST.STATUS"},
       {".", "."}},
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    const ListingRow& row = rows[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
    // Row 0 expects tag 100 and row 2 tag 102. This holds only while each row issues exactly one
    // tagged command.
    const std::string tag = std::to_string(100 + i);  // the client's tags go on across connections
    FakeImapServer server;
    server.Send("* OK\r\n")
        .Expect(tag + " LIST \"\" \"*\"")
        .Send(row.response + tag + " OK LIST completed\r\n")
        .HoldSilent();
    ConnectTo(server);
    const MailboxFields* const* names = nullptr;
    ASSERT_EQ(ImapListMailboxes(client_, "\"\"", "\"*\"", &names), 0u);
    EXPECT_EQ(Names(names), row.names);
    std::vector<std::string> delimiters;
    for (const MailboxFields* const* n = names; n != nullptr && *n != nullptr; ++n) {
      // A null delimiter is recorded as a marker text, because a std::string cannot be built from
      // a null pointer.
      delimiters.push_back((*n)->delimiter != nullptr ? (*n)->delimiter : "<null>");
    }
    EXPECT_EQ(delimiters, row.delimiters);
    ImapDisconnect(client_);
    server.Stop();
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
    events_.Clear();
  }
}

TEST_F(ListingSearchTest, AQuotedNameFromAListingGoesBackAsItCame) {
  FakeImapServer server;
  // The select line must carry the same bytes as the name in the LIST line; unescaping it or
  // quoting it again would show up as a mismatch.
  server.Send("* OK\r\n")
      .Expect("100 LIST \"\" \"*\"")
      .Send("* LIST (\\HasNoChildren) \"\\\\\" \"Public Folders\\\\Team \\\"A\\\"\"\r\n100 OK\r\n")
      .Expect("101 select \"Public Folders\\\\Team \\\"A\\\"\"")
      .Send("* 2 EXISTS\r\n101 OK [READ-WRITE] selected\r\n")
      .HoldSilent();
  ConnectTo(server);
  const MailboxFields* const* names = nullptr;
  ASSERT_EQ(ImapListMailboxes(client_, "\"\"", "\"*\"", &names), 0u);
  ASSERT_NE(names, nullptr);
  ASSERT_NE(names[0], nullptr);
  EXPECT_STREQ(names[0]->delimiter, "\\");
  // The quotes on the wire come from the name itself; ImapSelect adds none.
  EXPECT_EQ(ImapSelect(client_, names[0]->name), 0u);
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(ListingSearchTest, AnEsearchLineIsNoSearchResult) {
  FakeImapServer server;
  // ESEARCH ends in the word SEARCH, so the keyword has to be matched whole. In the second
  // exchange both lines describe the same messages, but "4:6,9" and "4 5 6 9" differ as text,
  // which shows which line was used.
  server.Send("* OK\r\n")
      .Expect("100 SEARCH ALL")
      .Send("* ESEARCH (TAG \"100\") MIN 2 COUNT 3\r\n100 OK SEARCH completed\r\n")
      .Expect("101 UID SEARCH ALL")
      .Send("* ESEARCH (TAG \"101\") UID ALL 4:6,9\r\n* SEARCH 4 5 6 9\r\n101 OK SEARCH completed\r\n")
      .HoldSilent();
  ConnectTo(server);
  const char* result = nullptr;
  ASSERT_EQ(ImapSearch(client_, "", "ALL", &result, 0), 0u);
  // Success with a null result means that no SEARCH line came, so callers must check the pointer
  // as well as the return value.
  EXPECT_EQ(result, nullptr);
  ASSERT_EQ(ImapSearch(client_, "", "ALL", &result, 1), 0u);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "4 5 6 9");
  ImapDisconnect(client_);
  server.Stop();
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

}  // namespace
