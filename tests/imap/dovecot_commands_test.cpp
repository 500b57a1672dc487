// The commands against the private Dovecot of tools/with-dovecot.sh
// (skipped without it). Tests that change mail log in as the second or
// third user and work in mailboxes of their own, named uniquely, so that
// tests running side by side never meet.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/imap_client.h"
#include "imap/envelope_record.h"
#include "imap/mailbox_record.h"
#include "platform/thread.h"
#include "support/dovecot_env.h"

namespace {

using wftest::EngineTest;
using wftest::RecordedEvent;

// A variable that is set but empty counts as not set. The value is copied into the string
// returned, so it does not depend on the environment afterwards.
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// A name no other test run uses: process id and clock.
std::string UniqueName(const std::string& prefix) {
  // The number in front is the id of the calling thread, the one behind it the last eight digits
  // of the steady clock's count, so "Engine Box" becomes something like "Engine Box
  // 4711-52803317". The blanks are useful: they force the name to be quoted on its way to the
  // server and back.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return prefix + " " + std::to_string(platform::CurrentThreadId()) + "-" + std::to_string(now % 100000000);
}

// Walks an array of pointers that ends with a null pointer; a null array gives an empty list. The
// names are copied, so the result stays good when a later list call changes the pointer.
std::vector<std::string> Names(const MailboxFields* const* names) {
  std::vector<std::string> out;
  for (; names != nullptr && *names != nullptr; ++names) out.push_back((*names)->name);
  return out;
}

// Compares the whole name, including the quotes around a name with a space.
bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

// Several checks in AnAppendedMessageFetchedBack rest on this text: the subject, the message id,
// the two body lines after the blank line and the exact length in bytes. Change them together, and
// keep the CRLF line ends.
const char kMessage[] =
    "From: Engine Test <engine@example.com>\r\n"
    "To: Test User <wftest2@example.com>\r\n"
    "Subject: appended by the engine\r\n"
    "Date: Tue, 04 Mar 2025 10:00:00 +0000\r\n"
    "Message-ID: <engine-append@example.com>\r\n"
    "\r\n"
    "Body line one.\r\n"
    "Body line two.\r\n";

class DovecotCommandsTest : public EngineTest {
 protected:
  // Gives back the code of the connect if that fails, otherwise the code of the login, so 0 means
  // that both went well. Login is not tried without a connection.
  uint32_t ConnectAndLogin(const wftest::DovecotEnv& env, const std::string& user, const std::string& password) {
    uint32_t connected = ImapConnect(client_, env.host.c_str(), env.port);
    if (connected != 0) return connected;
    return ImapLogin(client_, user.c_str(), password.c_str());
  }
};

TEST_F(DovecotCommandsTest, LogsInAndOut) {
  // Has to come first in each of these tests: the lines below use env, and without the server the
  // test is skipped here.
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user, env.password), 0u);
  EXPECT_EQ(ImapNoop(client_), 0u);
  EXPECT_EQ(ImapLogout(client_), 0u);
  // Logging out also ends the connection and the monitor; no ImapDisconnect is needed after it.
  EXPECT_EQ(ImapIsConnected(client_), 0u);
  EXPECT_FALSE(client_->monitor_running.load());
  EXPECT_EQ(events_.texts(6).size(), 1u);  // the BYE
}

TEST_F(DovecotCommandsTest, AWrongPasswordIsNoWithTheServersLine) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user, "not the password"), 3u);
  ASSERT_NE(ImapGetLastErrorText(client_), nullptr);
  // With a start position of 0, rfind can only match at the very beginning, so this is a prefix
  // test. 100 is the tag of the first command on the connection, here the LOGIN.
  EXPECT_EQ(std::string(ImapGetLastErrorText(client_)).rfind("100 NO", 0), 0u) << ImapGetLastErrorText(client_);
  // A refused login leaves the connection open, so the caller could try again.
  EXPECT_EQ(ImapIsConnected(client_), 1u);
}

TEST_F(DovecotCommandsTest, APasswordWithSpacesQuotesAndABackslash) {
  WF_REQUIRE_DOVECOT(env);
  const std::string user = EnvOr("WF_IMAP_USER3", "");
  const std::string password = EnvOr("WF_IMAP_PASSWORD3", "");
  // A missing third user is a failure and not a skip, because the server is known to be there at
  // this point.
  ASSERT_FALSE(user.empty()) << "WF_IMAP_USER3 is not set";
  // Makes sure that the password has at least one of the characters that need quoting; with a
  // plain one the test would pass without testing anything.
  ASSERT_NE(password.find_first_of("\" \\"), std::string::npos);
  // With the full command log on, the LOGIN command would show up in the log if it were not masked
  // as --LOGIN--.
  ImapSetFullCommandLog(client_, 1);
  ASSERT_EQ(ConnectAndLogin(env, user, password), 0u) << ImapGetLastErrorText(client_);
  for (const std::string& line : log_.lines()) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    // Quoting can change how a password is spelled in a command, so a search for the raw password
    // alone could miss it. The price of this second search is that no log line may contain "back"
    // for some other reason.
    EXPECT_EQ(line.find("back"), std::string::npos) << line;
  }
  EXPECT_TRUE(log_.Contains("--LOGIN--"));
}

TEST_F(DovecotCommandsTest, ListsAndListsSubscribed) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user, env.password), 0u);
  const MailboxFields* const* names = nullptr;
  // The reference and the pattern are passed with their quotes already in place, unlike the plain
  // mailbox names that ImapCreateMailbox and ImapSelect take.
  ASSERT_EQ(ImapListMailboxes(client_, "\"\"", "\"*\"", &names), 0u);
  const std::vector<std::string> all = Names(names);
  // A name with a space comes back still in its quotes, so "My Folder" is looked for with them.
  for (const char* expected : {"INBOX", "Sent", "Drafts", "Archive/2025", "\"My Folder\""}) {
    EXPECT_TRUE(Contains(all, expected)) << expected;
  }
  ASSERT_NE(names[0], nullptr);
  ASSERT_NE(names[0]->delimiter, nullptr);
  EXPECT_STREQ(names[0]->delimiter, "/");
  ASSERT_NE(names[0]->attributes, nullptr);
  // One event of kind 1 for each mailbox in the list.
  EXPECT_EQ(events_.events(1).size(), all.size());

  ASSERT_EQ(ImapListSubscribed(client_, "\"\"", "\"*\"", &names), 0u);
  const std::vector<std::string> subscribed = Names(names);
  EXPECT_TRUE(Contains(subscribed, "Sent"));
  EXPECT_TRUE(Contains(subscribed, "\"My Folder\""));
  // Drafts exists, as the first list shows, but is not subscribed; this is what tells the two
  // commands apart.
  EXPECT_FALSE(Contains(subscribed, "Drafts"));
}

TEST_F(DovecotCommandsTest, CreatesSubscribesRenamesAndDeletesANameWithASpace) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user2, env.password2), 0u);
  // Passed below without quotes although it has blanks in it; the engine has to quote it, and the
  // lists then show it quoted.
  const std::string name = UniqueName("Engine Box");
  const std::string renamed = UniqueName("Renamed Box");
  ASSERT_EQ(ImapCreateMailbox(client_, name.c_str()), 0u) << ImapGetLastErrorText(client_);
  ASSERT_EQ(ImapSubscribe(client_, name.c_str()), 0u);
  const MailboxFields* const* names = nullptr;
  ASSERT_EQ(ImapListSubscribed(client_, "\"\"", "\"Engine Box*\"", &names), 0u);
  EXPECT_TRUE(Contains(Names(names), "\"" + name + "\""));

  // The new name comes first and the old one second. Swapped, the call would ask for a mailbox
  // that does not exist to be renamed.
  ASSERT_EQ(ImapRenameMailbox(client_, renamed.c_str(), name.c_str()), 0u) << ImapGetLastErrorText(client_);
  // The pattern fits both the old and the new name, so one list can show that one is there and the
  // other is gone. It can also catch boxes of tests running alongside, which is why names are
  // looked for and not counted.
  ASSERT_EQ(ImapListMailboxes(client_, "\"\"", "\"*Box*\"", &names), 0u);
  EXPECT_TRUE(Contains(Names(names), "\"" + renamed + "\""));
  EXPECT_FALSE(Contains(Names(names), "\"" + name + "\""));

  EXPECT_EQ(ImapUnsubscribe(client_, renamed.c_str()), 0u);
  ASSERT_EQ(ImapDeleteMailbox(client_, renamed.c_str()), 0u);
  ASSERT_EQ(ImapListMailboxes(client_, "\"\"", "\"*Box*\"", &names), 0u);
  EXPECT_FALSE(Contains(Names(names), "\"" + renamed + "\""));
  // A mailbox that is not there any more.
  EXPECT_EQ(ImapDeleteMailbox(client_, renamed.c_str()), 3u);
}

TEST_F(DovecotCommandsTest, SelectAndExamineReportTheMailbox) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user, env.password), 0u);
  ASSERT_EQ(ImapSelect(client_, "INBOX"), 0u);
  std::vector<RecordedEvent> exists = events_.events(2);
  ASSERT_FALSE(exists.empty());
  // The last EXISTS event is the one that counts, as there may be several; its third value is the
  // number of messages, 4 in INBOX.
  EXPECT_EQ(exists.back(), (RecordedEvent{2, 0, 4}));
  ASSERT_FALSE(events_.texts(4).empty());
  EXPECT_NE(events_.texts(4).back().find("\\Seen"), std::string::npos);
  EXPECT_FALSE(events_.events(3).empty());  // RECENT
  EXPECT_FALSE(events_.texts(5).empty());   // the OK lines of SELECT

  // Without this, the events of INBOX could satisfy the checks on the second mailbox.
  events_.Clear();
  ASSERT_EQ(ImapExamine(client_, "My Folder"), 0u);
  exists = events_.events(2);
  ASSERT_FALSE(exists.empty());
  EXPECT_EQ(exists.back(), (RecordedEvent{2, 0, 1}));
  EXPECT_EQ(ImapSelect(client_, "No Such Box"), 3u);
}

TEST_F(DovecotCommandsTest, SearchesWithAndWithoutACharset) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user, env.password), 0u);
  ASSERT_EQ(ImapExamine(client_, "INBOX"), 0u);
  const char* result = nullptr;
  // An empty string and, further down, a null pointer both mean that no charset is sent.
  ASSERT_EQ(ImapSearch(client_, "", "ALL", &result, 0), 0u);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "1 2 3 4");
  ASSERT_EQ(ImapSearch(client_, "CHARSET UTF-8", "SUBJECT Welcome", &result, 0), 0u);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "1");
  ASSERT_EQ(ImapSearch(client_, nullptr, "FLAGGED", &result, 1), 0u);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "2");
  // Nothing found: the server sends an empty SEARCH line.
  ASSERT_EQ(ImapSearch(client_, "", "SUBJECT no-such-subject-anywhere", &result, 0), 0u);
  // The call succeeds and yet gives a null pointer, not an empty string, so callers must check the
  // pointer as well as the code. The variable still held "2" from the search before, so the call
  // itself has cleared it.
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(ImapSearch(client_, "CHARSET NO-SUCH-CHARSET", "ALL", &result, 0), 3u);
  EXPECT_EQ(result, nullptr);
}

TEST_F(DovecotCommandsTest, AppendsStoresCopiesExpungesAndCloses) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user2, env.password2), 0u);
  const std::string box = UniqueName("Append Box");
  const std::string copies = UniqueName("Copy Box");
  ASSERT_EQ(ImapCreateMailbox(client_, box.c_str()), 0u);
  ASSERT_EQ(ImapCreateMailbox(client_, copies.c_str()), 0u);

  // Only this first message gets a flag and a date of its own. The second is appended with null
  // for both, and the searches below tell the two apart by that.
  ASSERT_EQ(ImapAppend(client_, box.c_str(), "(\\Seen)", "\"04-Mar-2025 10:00:00 +0000\"", kMessage), 0u)
      << ImapGetLastErrorText(client_);
  ASSERT_EQ(ImapAppend(client_, box.c_str(), nullptr, nullptr, kMessage), 0u);
  ASSERT_EQ(ImapSelect(client_, box.c_str()), 0u);
  ASSERT_FALSE(events_.events(2).empty());
  EXPECT_EQ(events_.events(2).back(), (RecordedEvent{2, 0, 2}));

  const char* found = nullptr;
  ASSERT_EQ(ImapSearch(client_, "", "SEEN", &found, 0), 0u);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "1");
  // ON goes by the internal date, not by the Date header. Both messages have the same header of 4
  // March 2025, so finding only message 1 shows that the date given to ImapAppend reached the
  // server.
  ASSERT_EQ(ImapSearch(client_, "", "ON 4-Mar-2025", &found, 0), 0u);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "1");

  ASSERT_EQ(ImapStore(client_, "2", "+FLAGS", "(\\Flagged)", 0), 0u);
  ASSERT_EQ(ImapSearch(client_, "", "FLAGGED", &found, 0), 0u);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "2");

  // Two messages here and one more in the next call make the three that are expected in the copy
  // box further down.
  ASSERT_EQ(ImapCopy(client_, "1:2", copies.c_str(), 0), 0u);
  ASSERT_EQ(ImapCopy(client_, "1", copies.c_str(), 1), 0u);

  // Leaves only the events of the store and the expunge, so the list of kind 12 can be compared as
  // a whole.
  events_.Clear();
  ASSERT_EQ(ImapStore(client_, "1", "+FLAGS", "(\\Deleted)", 0), 0u);
  ASSERT_EQ(ImapExpunge(client_), 0u);
  // Exactly one message goes, number 1, because it alone was marked \Deleted.
  EXPECT_EQ(events_.events(12), (std::vector<RecordedEvent>{{12, 0, 1}}));
  EXPECT_EQ(ImapClose(client_), 0u);

  ASSERT_EQ(ImapExamine(client_, copies.c_str()), 0u);
  ASSERT_FALSE(events_.events(2).empty());
  EXPECT_EQ(events_.events(2).back(), (RecordedEvent{2, 0, 3}));

  // Appending to a mailbox that is not there: refused before the message
  // is invited, and the connection stays in step.
  EXPECT_EQ(ImapAppend(client_, "No Such Box Here", nullptr, nullptr, kMessage), 2u);
  EXPECT_NE(ImapGetLastErrorText(client_), nullptr);
  // If the message had been sent in spite of the refusal, the server would have read its lines as
  // commands, and this NOOP would not get its own answer.
  EXPECT_EQ(ImapNoop(client_), 0u);

  EXPECT_EQ(ImapClose(client_), 0u);  // a selected mailbox cannot be deleted in peace
  EXPECT_EQ(ImapDeleteMailbox(client_, box.c_str()), 0u);
  EXPECT_EQ(ImapDeleteMailbox(client_, copies.c_str()), 0u);
  EXPECT_EQ(ImapLogout(client_), 0u);
}

// Plain copies of what the callback sees in a record, so the checks can run after ImapFetch has
// returned without holding on to the engine's records.
struct Envelope {
  uint32_t number;
  uint32_t uid;
  uint32_t flags;
  uint32_t size;
  std::string subject;
  std::string from;  // mailbox@host
  std::string from_name;
  std::string internal_date;
};

// Called with each fetched record. A null record or one without an envelope gives 100 and adds
// nothing, so the count checked by the test would come up short. Strings missing from the record
// stay empty.
int CollectEnvelope(uint32_t number, EnvelopeRecord* record, uint32_t items, intptr_t user) {
  if (record == nullptr || (items & kItemEnvelope) == 0) return 100;
  Envelope e{number, record->uid, record->flags, record->size, "", "", "", ""};
  if (record->subject) e.subject = record->subject.get();
  if (record->from && record->from->mailbox_name && record->from->host_name) {
    e.from = std::string(record->from->mailbox_name.get()) + "@" + record->from->host_name.get();
  }
  if (record->from && record->from->personal_name) e.from_name = record->from->personal_name.get();
  if (record->internal_date) e.internal_date = record->internal_date.get();
  // The user value is the address of the test's vector, passed through the engine as an integer.
  reinterpret_cast<std::vector<Envelope>*>(user)->push_back(e);
  return 0;
}

TEST_F(DovecotCommandsTest, FetchesEnvelopesThroughTheFetchCallback) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user, env.password), 0u);
  ASSERT_EQ(ImapExamine(client_, "INBOX"), 0u);
  std::vector<Envelope> envelopes;
  // The vector is a local of this test, so the address registered here is good only until the test
  // body ends.
  ImapSetFetchCallback(client_, &CollectEnvelope, reinterpret_cast<intptr_t>(&envelopes));
  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "1:*", "(UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)", &record, 0), 0u);
  ASSERT_EQ(envelopes.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    // The records arrive in mailbox order. In this INBOX the UIDs happen to equal the message
    // numbers, so this test would not notice if the two were mixed up.
    EXPECT_EQ(envelopes[i].number, i + 1);
    EXPECT_EQ(envelopes[i].uid, i + 1);
    EXPECT_GT(envelopes[i].size, 100u);
    EXPECT_FALSE(envelopes[i].internal_date.empty());
  }
  EXPECT_EQ(envelopes[0].subject, "Welcome to the test mailbox");
  EXPECT_EQ(envelopes[0].from, "alice@example.com");
  EXPECT_EQ(envelopes[0].from_name, "Alice Example");
  // \Recent goes to whichever session first sees the mailbox.
  const uint32_t not_recent = ~static_cast<uint32_t>(kFlagRecent);
  EXPECT_EQ(envelopes[0].flags & not_recent, static_cast<uint32_t>(kFlagSeen));
  EXPECT_EQ(envelopes[1].subject, "Quarterly figures (attachment)");
  EXPECT_EQ(envelopes[1].flags & not_recent, static_cast<uint32_t>(kFlagFlagged));
  // The literal is broken up after some escapes because a hex escape takes in every hex digit that
  // follows: without the break, the "e" after \x9F would become part of the number. The same goes
  // for the "f" and the "7".
  EXPECT_EQ(envelopes[2].subject, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 Pr\xC3\xBC" "fbericht \xE2\x84\x96" "7");
  EXPECT_EQ(envelopes[2].from_name, "J\xC3\xBCrgen M\xC3\xBCller");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->number, 4u);  // the record handed back is the last one
}

TEST_F(DovecotCommandsTest, FetchesBodyStructureWholeMessagesHeadersAndSections) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user, env.password), 0u);
  // EXAMINE opens the mailbox read-only, so fetching whole messages below cannot set \Seen on mail
  // whose flags another test compares.
  ASSERT_EQ(ImapExamine(client_, "INBOX"), 0u);
  EnvelopeRecord* record = nullptr;

  ASSERT_EQ(ImapFetch(client_, "2", "BODYSTRUCTURE", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  // This pointer and the one to the attachment lead into the record, so they are used only before
  // the next fetch sets record anew.
  const BodyStructureNode* root = record->body_structure.get();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->multipart, 1u);
  EXPECT_STREQ(root->subtype.get(), "mixed");
  ASSERT_NE(root->first_child, nullptr);
  EXPECT_STREQ(root->first_child->part_number.get(), "1");
  // The parts of a multipart hang together as a chain: the first is the child of the root, the
  // second the sibling of the first, numbered "1" and "2".
  const BodyStructureNode* attachment = root->first_child->next_sibling.get();
  ASSERT_NE(attachment, nullptr);
  EXPECT_STREQ(attachment->part_number.get(), "2");
  EXPECT_STREQ(attachment->subtype.get(), "csv");
  EXPECT_STREQ(attachment->encoding.get(), "base64");
  ASSERT_TRUE(attachment->parameters);
  ASSERT_TRUE(attachment->parameters->next);
  // The file name is the second of the content type's parameters but the first of the
  // disposition's, so the two lists are checked separately.
  EXPECT_STREQ(attachment->parameters->next->value.get(), "quarterly report.csv");
  // A text part: its line count, then its MD5 (NIL), then the disposition.
  EXPECT_STREQ(attachment->lines.get(), "1");  // Dovecot counts the line breaks inside the part
  EXPECT_STREQ(attachment->disposition.get(), "attachment");
  ASSERT_TRUE(attachment->disposition_parameters);
  EXPECT_STREQ(attachment->disposition_parameters->attribute.get(), "filename");
  EXPECT_STREQ(attachment->disposition_parameters->value.get(), "quarterly report.csv");

  ASSERT_EQ(ImapFetch(client_, "1", "(RFC822.SIZE RFC822)", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->message);
  // The bytes kept must be as many as the server announced, which shows that nothing was cut off
  // or added.
  EXPECT_EQ(record->message.length(), record->size);
  EXPECT_EQ(std::string(record->message.get()).rfind("Return-Path: <alice@example.com>", 0), 0u);
  // The CRLF is part of the logged text here, unlike in most lines that these tests look for.
  EXPECT_TRUE(log_.Contains("Getting " + std::to_string(record->size) + " Bytes.\r\n"));

  ASSERT_EQ(ImapFetch(client_, "1", "RFC822.HEADER", &record, 0), 0u);
  ASSERT_TRUE(record->header);
  EXPECT_NE(std::string(record->header.get()).find("Subject: Welcome to the test mailbox\r\n"), std::string::npos);

  ASSERT_EQ(ImapFetch(client_, "2", "BODY.PEEK[1]", &record, 1), 0u);
  ASSERT_TRUE(record->section);
  // The section is given back as the bare "1", without the BODY.PEEK around it.
  EXPECT_STREQ(record->section.get(), "1");
  ASSERT_TRUE(record->section_content);
  EXPECT_GT(record->section_content.length(), 0u);

  EXPECT_EQ(ImapFetch(client_, "99", "(FLAGS)", &record, 0), 2u);  // no such message
  // The record of the fetch before must not be left in place, or a caller would take it for the
  // answer.
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(ImapNoop(client_), 0u);
}

TEST_F(DovecotCommandsTest, AnAppendedMessageFetchedBack) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(ConnectAndLogin(env, env.user2, env.password2), 0u);
  const std::string box = UniqueName("Fetch Box");
  ASSERT_EQ(ImapCreateMailbox(client_, box.c_str()), 0u);
  ASSERT_EQ(ImapAppend(client_, box.c_str(), "(\\Seen \\Flagged)", "\"04-Mar-2025 10:00:00 +0000\"", kMessage), 0u);
  ASSERT_EQ(ImapExamine(client_, box.c_str()), 0u);
  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "1", "(UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS BODYSTRUCTURE BODY[TEXT])", &record, 0),
            0u);
  ASSERT_NE(record, nullptr);
  // Seven bits for the seven items asked for, 0x93e in all. They are compared for equality, so an
  // item that is missing and one that was not asked for both fail.
  EXPECT_EQ(record->items_present, 0x2u | 0x4u | 0x8u | 0x10u | 0x20u | 0x100u | 0x800u);
  EXPECT_EQ(record->flags & ~static_cast<uint32_t>(kFlagRecent), static_cast<uint32_t>(kFlagSeen | kFlagFlagged));
  // The date was passed to ImapAppend in quotes and comes back without them.
  EXPECT_STREQ(record->internal_date.get(), "04-Mar-2025 10:00:00 +0000");
  EXPECT_STREQ(record->subject.get(), "appended by the engine");
  EXPECT_STREQ(record->message_id.get(), "<engine-append@example.com>");
  // The server has stored the message byte for byte; bare LF line ends in kMessage could change
  // the size on the way.
  EXPECT_EQ(record->size, std::strlen(kMessage));
  ASSERT_TRUE(record->body_structure);
  EXPECT_STREQ(record->body_structure->type.get(), "text");
  EXPECT_STREQ(record->section.get(), "TEXT");
  // BODY[TEXT] starts after the blank line that ends the header, so only the two body lines are
  // left.
  EXPECT_STREQ(record->section_content.get(), "Body line one.\r\nBody line two.\r\n");
  // The box is closed before it is deleted, so it is not removed while still selected.
  ASSERT_EQ(ImapClose(client_), 0u);
  EXPECT_EQ(ImapDeleteMailbox(client_, box.c_str()), 0u);
}

}  // namespace
