// The exact wire text of every command, with the tag numbering and the
// mailbox rule, against the scripted server: one table, one connection,
// each row answered OK.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/imap_client.h"
#include "support/fake_imap_server.h"

namespace {

using wftest::EngineTest;
using wftest::FakeImapServer;

// One command and the line it must produce. The tag is left out because it follows from the row's
// place in the table: row i is sent with tag 100 + i.
struct FormatRow {
  const char* what;
  // Each call must use up exactly one tag; a row that took two or none would shift the tags of the
  // rows after it.
  std::function<uint32_t(ImapHandle)> call;
  const char* wire;  // without the tag and the CRLF
};

// The rows show two quoting rules. LOGIN and PROXYAUTH put their arguments in quotes, and LOGIN
// also escapes, so a"b becomes "a\"b". A mailbox name gets quotes only if it has a space and no
// quote of its own: My Folder is wrapped, while a"b c goes out as it is. LOGOUT has to stay the
// last row because it ends the connection that the others share.
std::vector<FormatRow> FormatRows() {
  return {
      {"login", [](ImapHandle c) { return ImapLogin(c, "user", "secret"); }, "LOGIN \"user\" \"secret\""},
      {"login escapes quotes and backslashes",
       [](ImapHandle c) { return ImapLogin(c, "a\"b", "pass word \"q\" back\\slash"); },
       "LOGIN \"a\\\"b\" \"pass word \\\"q\\\" back\\\\slash\""},
      {"proxyauth, one user", [](ImapHandle c) { return ImapProxyAuth(c, "admin", nullptr); },
       "PROXYAUTH \"admin\""},
      {"proxyauth, two users", [](ImapHandle c) { return ImapProxyAuth(c, "admin", "bob"); },
       "PROXYAUTH \"admin\" \"bob\""},
      {"select, bare", [](ImapHandle c) { return ImapSelect(c, "INBOX"); }, "select INBOX"},
      {"select, a space", [](ImapHandle c) { return ImapSelect(c, "My Folder"); }, "select \"My Folder\""},
      {"select, a quote stays as it is", [](ImapHandle c) { return ImapSelect(c, "\"My Folder\""); },
       "select \"My Folder\""},
      {"select, quote and space", [](ImapHandle c) { return ImapSelect(c, "a\"b c"); }, "select a\"b c"},
      {"examine, bare", [](ImapHandle c) { return ImapExamine(c, "Archive/2025"); }, "EXAMINE Archive/2025"},
      {"examine, a space", [](ImapHandle c) { return ImapExamine(c, "My Folder"); }, "EXAMINE \"My Folder\""},
      {"create, bare", [](ImapHandle c) { return ImapCreateMailbox(c, "New"); }, "CREATE New"},
      {"create, a space", [](ImapHandle c) { return ImapCreateMailbox(c, "New One"); }, "CREATE \"New One\""},
      {"delete, bare", [](ImapHandle c) { return ImapDeleteMailbox(c, "Old"); }, "DELETE Old"},
      {"delete, a space", [](ImapHandle c) { return ImapDeleteMailbox(c, "Old One"); }, "DELETE \"Old One\""},
      {"rename: the existing name first", [](ImapHandle c) { return ImapRenameMailbox(c, "B", "A"); },
       "RENAME A B"},
      {"rename, new name quoted", [](ImapHandle c) { return ImapRenameMailbox(c, "B b", "A"); },
       "RENAME A \"B b\""},
      {"rename, existing name quoted", [](ImapHandle c) { return ImapRenameMailbox(c, "B", "A a"); },
       "RENAME \"A a\" B"},
      {"rename, both quoted", [](ImapHandle c) { return ImapRenameMailbox(c, "B b", "A a"); },
       "RENAME \"A a\" \"B b\""},
      {"subscribe, bare", [](ImapHandle c) { return ImapSubscribe(c, "Sent"); }, "SUBSCRIBE Sent"},
      {"subscribe, a space", [](ImapHandle c) { return ImapSubscribe(c, "My Folder"); },
       "SUBSCRIBE \"My Folder\""},
      {"unsubscribe, bare", [](ImapHandle c) { return ImapUnsubscribe(c, "Sent"); }, "UNSUBSCRIBE Sent"},
      {"unsubscribe, a space", [](ImapHandle c) { return ImapUnsubscribe(c, "My Folder"); },
       "UNSUBSCRIBE \"My Folder\""},
      {"list: reference and pattern unchanged",
       [](ImapHandle c) {
         // The name list is only there to be filled; the row checks the wire text. The quotes
         // around the empty reference and the star come from the caller.
         const MailboxFields* const* names = nullptr;
         return ImapListMailboxes(c, "\"\"", "\"*\"", &names);
       },
       "LIST \"\" \"*\""},
      {"lsub",
       [](ImapHandle c) {
         const MailboxFields* const* names = nullptr;
         // The % goes out bare, which shows that the engine adds no quotes to a pattern.
         return ImapListSubscribed(c, "\"\"", "%", &names);
       },
       "LSUB \"\" %"},
      {"copy, bare", [](ImapHandle c) { return ImapCopy(c, "1:3", "Sent", 0); }, "COPY 1:3 Sent"},
      {"copy, a space", [](ImapHandle c) { return ImapCopy(c, "1:3", "My Folder", 0); }, "COPY 1:3 \"My Folder\""},
      {"uid copy, bare", [](ImapHandle c) { return ImapCopy(c, "7:*", "Sent", 1); }, "UID COPY 7:* Sent"},
      {"uid copy, a space", [](ImapHandle c) { return ImapCopy(c, "7", "My Folder", 1); },
       "UID COPY 7 \"My Folder\""},
      {"close", [](ImapHandle c) { return ImapClose(c); }, "CLOSE"},
      {"expunge", [](ImapHandle c) { return ImapExpunge(c); }, "EXPUNGE"},
      {"noop", [](ImapHandle c) { return ImapNoop(c); }, "NOOP"},
      {"search with a charset",
       [](ImapHandle c) {
         // The word CHARSET is part of the caller's argument; the engine only places the text in
         // front of the criteria.
         const char* result = nullptr;
         return ImapSearch(c, "CHARSET UTF-8", "SUBJECT x", &result, 0);
       },
       "SEARCH CHARSET UTF-8 SUBJECT x"},
      {"search, empty charset: one argument",
       [](ImapHandle c) {
         // An empty charset drops its separating space too, giving "SEARCH ALL" with one space.
         // The empty store item further down behaves differently: its space stays, so that line
         // has two in a row.
         const char* result = nullptr;
         return ImapSearch(c, "", "ALL", &result, 0);
       },
       "SEARCH ALL"},
      {"search, no charset",
       [](ImapHandle c) {
         // Null has the same effect as the empty charset above.
         const char* result = nullptr;
         return ImapSearch(c, nullptr, "UNSEEN", &result, 0);
       },
       "SEARCH UNSEEN"},
      {"uid search with a charset",
       [](ImapHandle c) {
         // The last argument, 1 here and 0 above, is what puts UID in front of the command.
         const char* result = nullptr;
         return ImapSearch(c, "CHARSET US-ASCII", "ALL", &result, 1);
       },
       "UID SEARCH CHARSET US-ASCII ALL"},
      {"uid search",
       [](ImapHandle c) {
         const char* result = nullptr;
         return ImapSearch(c, "", "ALL", &result, 1);
       },
       "UID SEARCH ALL"},
      {"fetch",
       [](ImapHandle c) {
         // The server sends no FETCH response for this row, and the command must still succeed on
         // the OK alone.
         EnvelopeRecord* record = nullptr;
         return ImapFetch(c, "1:*", "(UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)", &record, 0);
       },
       "FETCH 1:* (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)"},
      {"uid fetch",
       [](ImapHandle c) {
         EnvelopeRecord* record = nullptr;
         return ImapFetch(c, "4711", "BODY[1.2]", &record, 1);
       },
       "UID FETCH 4711 BODY[1.2]"},
      {"store", [](ImapHandle c) { return ImapStore(c, "4", "+FLAGS", "(\\Seen \\Flagged)", 0); },
       "STORE 4 +FLAGS (\\Seen \\Flagged)"},
      {"store, empty item", [](ImapHandle c) { return ImapStore(c, "4", "", "()", 0); }, "STORE 4  ()"},
      {"uid store", [](ImapHandle c) { return ImapStore(c, "3:7", "-FLAGS", "(\\Deleted)", 1); },
       "UID STORE 3:7 -FLAGS (\\Deleted)"},
      {"logout", [](ImapHandle c) { return ImapLogout(c); }, "LOGOUT"},
  };
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class CommandFormatTest : public EngineTest {};

// The whole server script is queued before the client connects, in the order in which the second
// loop makes the calls. Both loops must walk the same table.
TEST_F(CommandFormatTest, EveryCommandsWireTextWithTagsFrom100) {
  const std::vector<FormatRow> rows = FormatRows();
  FakeImapServer server;
  server.Send("* OK ready\r\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    // For example, the first LOGIN is row 0 with tag 100 and "select INBOX" is row 4 with tag 104.
    const std::string tag = std::to_string(100 + i);
    server.Expect(tag + " " + rows[i].wire);
    // For LOGOUT the server says an untagged BYE first; the tagged OK after it is still what
    // completes the command.
    if (std::string(rows[i].wire) == "LOGOUT") server.Send("* BYE bye\r\n");
    server.Send(tag + " OK done\r\n");
  }
  // Nothing here disconnects the client, so the script can only finish if the LOGOUT row closes
  // the connection.
  server.WaitForClientClose();
  ConnectTo(server);
  for (size_t i = 0; i < rows.size(); ++i) {
    // EXPECT lets the remaining rows run after a failure, and the label tells which row it was.
    EXPECT_EQ(rows[i].call(client_), 0u) << "row " << i << ": " << rows[i].what;
  }
  // The list of mismatches is complete only once the script has ended, so it is read after this
  // wait.
  ASSERT_TRUE(server.WaitDone(10000));
  const std::vector<std::string> mismatches = server.mismatches();
  // The message is built only when the check fails, so mismatches[0] is not touched while the list
  // is empty.
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, first: " << mismatches[0];
  EXPECT_EQ(ImapIsConnected(client_), 0u);  // after the LOGOUT row
  // The sum holds only if each row took one tag, whatever the server saw.
  EXPECT_EQ(client_->next_tag, 100 + rows.size());
}

TEST_F(CommandFormatTest, TheTagIsNeverResetByANewConnection) {
  FakeImapServer server;
  server.Send("* OK one\r\n")
      .Expect("100 NOOP")
      .Send("100 OK\r\n")
      .AcceptNext()
      .Send("* OK two\r\n")
      .Expect("101 NOOP")
      .Send("101 OK\r\n")
      .WaitForClientClose();
  ConnectTo(server);
  EXPECT_EQ(ImapNoop(client_), 0u);
  // The client connects again without a disconnect in between. The connect must succeed, and the
  // next command must use 101, not start again at 100.
  ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
  EXPECT_EQ(ImapNoop(client_), 0u);
  // The script ends by waiting for the client to close, so without this call WaitDone would not
  // see it finish.
  ImapDisconnect(client_);
  ASSERT_TRUE(server.WaitDone(10000));
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

TEST_F(CommandFormatTest, TheTagWrapsAfterItsLargestValue) {
  // This is 2^32 - 1, the largest 32-bit unsigned value, so the next increment gives 0. Setting
  // the field directly spares the test four billion commands.
  client_->next_tag = 4294967295u;
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("4294967295 NOOP")
      .Send("4294967295 OK\r\n")
      .Expect("0 NOOP")
      .Send("0 OK\r\n")
      .WaitForClientClose();
  ConnectTo(server);
  // The two commands go out as 4294967295 and 0. The counter wraps to 0 and not to its starting
  // value of 100, and both a ten-digit and a one-digit tag must be recognised in the answer.
  EXPECT_EQ(ImapNoop(client_), 0u);
  EXPECT_EQ(ImapNoop(client_), 0u);
  ImapDisconnect(client_);
  ASSERT_TRUE(server.WaitDone(10000));
  EXPECT_TRUE(server.mismatches().empty()) << server.mismatches()[0];
}

}  // namespace
