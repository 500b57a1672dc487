// The mailbox and message members against the scripted server: the exact
// command each one sends for its arguments, the envelopes and mailboxes
// built from the answers, the notifications of an envelope download, and
// the arguments refused before anything is sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "com_test_support.h"
#include "event_sink.h"
#include "scripted_server_test.h"
#include "support/fake_imap_server.h"

namespace comtest {
namespace {

using wftest::FakeImapServer;

// Three envelopes as servers send them: a full one with To, Cc and Bcc;
// one with a NIL From and a NIL host in its To address; one whose subject
// is a literal.
const char kEnvelopeAnswer[] =
    "* 1 FETCH (UID 11 ENVELOPE (\"Tue, 04 Mar 2025 10:00:00 +0000\" \"Quarterly report\" "
    "((\"Ann Example\" NIL \"ann\" \"example.com\")) ((\"Ann Example\" NIL \"ann\" \"example.com\")) "
    "((NIL NIL \"replies\" \"example.com\")) ((\"Bob\" NIL \"bob\" \"example.org\")(NIL NIL \"carol\" \"example.org\")) "
    "((\"Dan\" NIL \"dan\" \"example.net\")) ((NIL NIL \"eve\" \"example.net\")) \"<prev@example.com>\" "
    "\"<q1@example.com>\") RFC822.SIZE 2048 INTERNALDATE \"04-Mar-2025 10:00:01 +0000\" FLAGS (\\Seen \\Answered))\r\n"
    "* 2 FETCH (UID 12 ENVELOPE (NIL NIL NIL NIL NIL ((NIL NIL \"undisclosed\" NIL)) NIL NIL NIL NIL) "
    "RFC822.SIZE 10 INTERNALDATE \"05-Mar-2025 08:00:00 +0000\" FLAGS ())\r\n"
    "* 3 FETCH (UID 13 ENVELOPE (NIL {5}\r\nhello NIL NIL NIL NIL NIL NIL NIL NIL) RFC822.SIZE 7 "
    "INTERNALDATE \"06-Mar-2025 08:00:00 +0000\" FLAGS (\\Recent))\r\n";

class MessageOpsTest : public ScriptedServerTest {
 protected:
  // QueryInterface hands out a reference of its own, so the returned pointer does not depend on
  // the variant it was read from. It stays empty when the property yields something other than an
  // object.
  Ptr<IWFIMAP4Envelopes> Envelopes() {
    Variant v;
    EXPECT_EQ(S_OK, object_->get_Envelopes(v.get()));
    EXPECT_EQ(VT_DISPATCH, V_VT(v.get()));
    Ptr<IWFIMAP4Envelopes> out;
    if (V_VT(v.get()) == VT_DISPATCH) V_DISPATCH(v.get())->QueryInterface(IID_IWFIMAP4Envelopes, out.put_void());
    return out;
  }
  // The index is one-based: 1 gives the first envelope of the answer.
  static Ptr<IWFIMAP4Envelope> EnvelopeAt(IWFIMAP4Envelopes* envelopes, long index) {
    Variant v;
    EXPECT_EQ(S_OK, envelopes->get_Item(index, v.get()));
    Ptr<IWFIMAP4Envelope> out;
    if (V_VT(v.get()) == VT_DISPATCH) V_DISPATCH(v.get())->QueryInterface(IID_IWFIMAP4Envelope, out.put_void());
    return out;
  }
  // Takes the length from the BSTR itself, so an embedded null character would show up in the
  // comparison instead of cutting the text short. A property of another type gives "<not text>".
  static std::wstring Text(IDispatch* object, const wchar_t* name) {
    Variant v;
    EXPECT_EQ(S_OK, GetProperty(object, name, v.get())) << Narrow(name);
    return V_VT(v.get()) == VT_BSTR ? std::wstring(V_BSTR(v.get()), SysStringLen(V_BSTR(v.get()))) : L"<not text>";
  }
  // The value for a wrong type is -12345 because 0 and -1 could pass for real answers.
  static long Number(IDispatch* object, const wchar_t* name) {
    Variant v;
    EXPECT_EQ(S_OK, GetProperty(object, name, v.get())) << Narrow(name);
    return V_VT(v.get()) == VT_I4 ? V_I4(v.get()) : -12345;
  }
  long Count(IWFIMAP4Envelopes* envelopes) {
    // Starting from -1 keeps a call that never writes its output from passing as an empty
    // collection.
    long n = -1;
    EXPECT_EQ(S_OK, envelopes->get_Count(&n));
    return n;
  }
};

// Shows how the two bounds become a message set: -1 as the last number runs to "*", while 0 or
// another negative number asks for the first message alone.
TEST_F(MessageOpsTest, EnvelopeDownloadsSendTheSetOfTheirNumbers) {
  // For example {3, 7, 1} becomes "UID FETCH 3:7" because the third number is non-zero, and {4,
  // -5, 0} becomes plain "FETCH 4", since -5 is neither -1 nor a usable end.
  const struct {
    long first, last, uid;
    const char* command;
  } rows[] = {
      {1, -1, 0, "100 FETCH 1:* (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)"},
      {5, 0, 0, "101 FETCH 5 (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)"},
      {3, 7, 1, "102 UID FETCH 3:7 (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)"},
      {4, -5, 0, "103 FETCH 4 (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)"},
  };
  FakeImapServer server;
  server.Send("* OK\r\n");
  // Tags start at 100 and rise by one per command, so row i must be answered under tag 100 + i.
  // The calls below therefore have to run in the order of the table.
  for (size_t i = 0; i < std::size(rows); ++i) {
    server.Expect(rows[i].command).Send(std::to_string(100 + i) + " OK done\r\n");
  }
  server.HoldSilent(3000);
  ConnectTo(server);
  for (const auto& row : rows) {
    long result = -1;
    EXPECT_EQ(S_OK, object_->DownloadEnvelopes(row.first, row.last, row.uid, &result)) << row.command;
    EXPECT_EQ(0, result) << row.command;
  }
  ExpectScriptRan(server);
  // An empty answer leaves the collection empty and still ends with (101, 0, 0).
  EXPECT_EQ(0, Count(Envelopes().get()));
  // Four equal events, one closing event for each of the four downloads; with no FETCH answers
  // there are no events for single envelopes.
  EXPECT_EQ(sink_.events(), std::vector<SinkEvent>(4, Status(101, 0, 0)));
}

TEST_F(MessageOpsTest, EnvelopesAreFilledFromTheServersAnswer) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1:* (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)")
      .Send(kEnvelopeAnswer)
      .Send("100 OK done\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadEnvelopes(1, -1, 0, &result));
  EXPECT_EQ(0, result);
  // One event per envelope carries 1, 2 and 3, not the UIDs 11 to 13, and the event with 0 comes
  // after all of them.
  EXPECT_EQ(sink_.events(), (std::vector<SinkEvent>{Status(101, 1, 0), Status(101, 2, 0), Status(101, 3, 0),
                                                    Status(101, 0, 0)}));
  Ptr<IWFIMAP4Envelopes> envelopes = Envelopes();
  ASSERT_EQ(3, Count(envelopes.get()));

  Ptr<IWFIMAP4Envelope> first = EnvelopeAt(envelopes.get(), 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(L"Quarterly report", Text(first.get(), L"Subject"));
  EXPECT_EQ(2048, Number(first.get(), L"Size"));
  // Date is the server's INTERNALDATE, while RFC822Date is the first field of the ENVELOPE; the
  // sample gives them different seconds and formats so that a mix-up would fail.
  EXPECT_EQ(L"04-Mar-2025 10:00:01 +0000", Text(first.get(), L"Date"));
  EXPECT_EQ(L"Tue, 04 Mar 2025 10:00:00 +0000", Text(first.get(), L"RFC822Date"));
  // ReplyTo holds the In-Reply-To message id, the ninth ENVELOPE field. The address to answer to
  // comes from the fifth field and is read as ReplyToAddr below.
  EXPECT_EQ(L"<prev@example.com>", Text(first.get(), L"ReplyTo"));
  // The UID from the answer, not the sequence number 1.
  EXPECT_EQ(11, Number(first.get(), L"IMAPID"));
  // \Seen is 1 and \Answered is 8, so the two together give 9.
  EXPECT_EQ(1 | 8, Number(first.get(), L"Flags"));
  EXPECT_EQ(L"Ann Example", Text(first.get(), L"From"));
  EXPECT_EQ(L"ann@example.com", Text(first.get(), L"FromAddr"));
  EXPECT_EQ(L"replies@example.com", Text(first.get(), L"ReplyToAddr"));
  // To, then Cc, then Bcc, in list order.
  Variant list;
  ASSERT_EQ(S_OK, first->get_Recipients(list.get()));
  ASSERT_EQ(VT_DISPATCH, V_VT(list.get()));
  Ptr<IWFIMAP4Recipients> recipients;
  ASSERT_EQ(S_OK, V_DISPATCH(list.get())->QueryInterface(IID_IWFIMAP4Recipients, recipients.put_void()));
  // The type tells which list an address came from: 1 for To, 2 for Cc, 3 for Bcc. A NIL personal
  // name becomes an empty name, as for carol and eve.
  const struct {
    const wchar_t* name;
    const wchar_t* address;
    long type;
  } expected[] = {{L"Bob", L"bob@example.org", 1},
                  {L"", L"carol@example.org", 1},
                  {L"Dan", L"dan@example.net", 2},
                  {L"", L"eve@example.net", 3}};
  long count = -1;
  ASSERT_EQ(S_OK, recipients->get_Count(&count));
  ASSERT_EQ(static_cast<long>(std::size(expected)), count);
  for (long i = 0; i < count; ++i) {
    Variant item;
    ASSERT_EQ(S_OK, recipients->get_Item(i + 1, item.get()));
    // Borrowed from the variant, which has to outlive the three reads below.
    IDispatch* r = V_DISPATCH(item.get());
    EXPECT_EQ(expected[i].name, Text(r, L"Name")) << "recipient " << i;
    EXPECT_EQ(expected[i].address, Text(r, L"Address")) << "recipient " << i;
    EXPECT_EQ(expected[i].type, Number(r, L"Type")) << "recipient " << i;
  }

  // NIL From: empty From and FromAddr; a NIL host keeps the "@"; absent
  // texts are empty strings.
  Ptr<IWFIMAP4Envelope> second = EnvelopeAt(envelopes.get(), 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(L"", Text(second.get(), L"From"));
  EXPECT_EQ(L"", Text(second.get(), L"FromAddr"));
  EXPECT_EQ(L"", Text(second.get(), L"Subject"));
  EXPECT_EQ(L"", Text(second.get(), L"ReplyToAddr"));
  Variant second_list;
  ASSERT_EQ(S_OK, second->get_Recipients(second_list.get()));
  Variant only;
  ASSERT_EQ(S_OK, GetProperty(V_DISPATCH(second_list.get()), L"Count", only.get()));
  EXPECT_EQ(1, V_I4(only.get()));
  Variant undisclosed;
  ASSERT_EQ(S_OK, reinterpret_cast<IWFIMAP4Recipients*>(V_DISPATCH(second_list.get()))->get_Item(1, undisclosed.get()));
  EXPECT_EQ(L"undisclosed@", Text(V_DISPATCH(undisclosed.get()), L"Address"));

  Ptr<IWFIMAP4Envelope> third = EnvelopeAt(envelopes.get(), 3);
  ASSERT_TRUE(third);
  // The subject arrives as the literal {5}, so exactly five bytes after the line break belong to
  // it and parsing must resume at the NIL that follows.
  EXPECT_EQ(L"hello", Text(third.get(), L"Subject"));
  // \Recent is 16.
  EXPECT_EQ(16, Number(third.get(), L"Flags"));
  ExpectScriptRan(server);
}

// One address takes 37 characters, so the To list alone is 370,000 characters within a single
// FETCH answer. The answer also lacks size, date and flags, and the envelope must still be added.
TEST_F(MessageOpsTest, AnEnvelopeWithTenThousandAddressesKeepsThemAll) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1 (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)")
      .Send("* 1 FETCH (UID 1 ENVELOPE (NIL \"to everyone\" NIL NIL NIL (")
      .SendRepeated("(\"Reader\" NIL \"reader\" \"example.org\")", 10000)
      .Send(") NIL NIL NIL NIL))\r\n100 OK\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadEnvelopes(1, 0, 0, &result));
  EXPECT_EQ(0, result);
  Ptr<IWFIMAP4Envelope> envelope = EnvelopeAt(Envelopes().get(), 1);
  ASSERT_TRUE(envelope);
  Variant list;
  ASSERT_EQ(S_OK, envelope->get_Recipients(list.get()));
  EXPECT_EQ(10000, Number(V_DISPATCH(list.get()), L"Count"));
  ExpectScriptRan(server);
}

TEST_F(MessageOpsTest, TheCollectionsAreGuardedDuringARequestAndAlwaysTheSameObject) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1:* (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)")
      .Send(kEnvelopeAnswer)
      .Send("100 OK done\r\n")
      .Expect("101 FETCH 1:* (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)")
      .Send("* 1 FETCH (UID 11 ENVELOPE (NIL \"again\" NIL NIL NIL NIL NIL NIL NIL NIL))\r\n101 OK\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  // Taken before the first download, so that the pointer can be compared with the one handed out
  // after two fills.
  Ptr<IWFIMAP4Envelopes> before = Envelopes();
  std::vector<HRESULT> inside;
  // Runs inside the download, once per event. A refused getter must leave its variant empty, so
  // the client never gets hold of a half-filled collection.
  sink_.hook = [&](const SinkEvent&) {
    Variant v;
    inside.push_back(object_->get_Envelopes(v.get()));
    EXPECT_EQ(VT_EMPTY, V_VT(v.get()));
    Variant m;
    inside.push_back(object_->get_Mailboxes(m.get()));
  };
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadEnvelopes(1, -1, 0, &result));
  // Cleared before the second download; its events would otherwise add more entries to the list
  // checked next.
  sink_.hook = nullptr;
  // Three envelope events and the closing one make four calls of the hook, each trying two
  // getters: eight refusals.
  EXPECT_EQ(inside, std::vector<HRESULT>(8, E_ACCESSDENIED));
  // Held across the refill to show that emptying the collection does not touch an envelope already
  // handed out.
  Ptr<IWFIMAP4Envelope> kept = EnvelopeAt(before.get(), 1);
  // A refill empties the same collection and fills it again; an envelope
  // the client holds keeps its values.
  ASSERT_EQ(S_OK, object_->DownloadEnvelopes(1, -1, 0, &result));
  Ptr<IWFIMAP4Envelopes> after = Envelopes();
  EXPECT_EQ(before.get(), after.get());
  EXPECT_EQ(1, Count(after.get()));
  EXPECT_EQ(L"Quarterly report", Text(kept.get(), L"Subject"));
  EXPECT_EQ(L"again", Text(EnvelopeAt(after.get(), 1).get(), L"Subject"));
  ExpectScriptRan(server);
}

// The method picks the item name: 1 gives +FLAGS, 2 gives -FLAGS, 3 gives FLAGS. Another number,
// such as 7, leaves the name out, which explains the two spaces in the last expected command.
TEST_F(MessageOpsTest, FlagStoresSendTheFlagListAndTheirAnswersAreStatusOne) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 STORE 4 +FLAGS (\\Seen \\Draft)")
      .Send("* 4 FETCH (FLAGS (\\Seen \\Draft))\r\n100 OK\r\n")
      .Expect("101 STORE 4 FLAGS ()")
      .Send("101 OK\r\n")
      .Expect("102 UID STORE 9 -FLAGS (\\Seen \\Deleted \\Flagged \\Answered \\Recent \\Draft)")
      .Send("102 OK\r\n")
      .Expect("103 STORE 4  (\\Seen)")
      .Send("103 BAD no such item\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  // The flags are bits: 33 is 1 + 32, \Seen and \Draft. 63 covers all six names, and the added 64
  // and 128 put nothing into the list. The server's BAD comes back as result 2 with the call
  // itself still S_OK.
  const struct {
    long msg, flags, method, uid, result;
  } rows[] = {{4, 33, 1, 0, 0}, {4, 0, 3, 0, 0}, {9, 63 | 64 | 128, 2, 1, 0}, {4, 1, 7, 0, 2}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    long result = -1;
    EXPECT_EQ(S_OK, object_->SetMessageFlags(rows[i].msg, rows[i].flags, rows[i].method, rows[i].uid, &result));
    EXPECT_EQ(rows[i].result, result) << "row " << i;
  }
  ExpectScriptRan(server);
  // Only the first STORE was answered with a FETCH, so there is one event, holding the new flags
  // 33 and the message number 4.
  EXPECT_EQ(sink_.events(), std::vector<SinkEvent>{Status(1, 1 | 32, 4)});
  // A FETCH that brings only flags must not create an envelope.
  EXPECT_EQ(0, Count(Envelopes().get()));
}

// A first number of 0 or a last number below the first gives result 5 without using up a tag, so
// the first valid call is still number 100. Equal bounds are sent as "2:2", not shortened to one
// number as in an envelope download.
TEST_F(MessageOpsTest, DeletionMarksCheckTheirRangeBeforeAnyRequest) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .ExpectSilence(300)
      .Expect("100 STORE 2:2 +FLAGS (\\Deleted)")
      .Send("100 OK\r\n")
      .Expect("101 UID STORE 7:9 +FLAGS (\\Deleted)")
      .Send("101 NO read-only\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  long result = -1;
  EXPECT_EQ(S_OK, object_->DeleteMessages(0, 5, 0, &result));
  EXPECT_EQ(5, result);
  EXPECT_EQ(S_OK, object_->DeleteMessages(5, 4, 0, &result));
  EXPECT_EQ(5, result);
  // Waits out the 300 ms in which the server expects silence; a command sent earlier would fall
  // into that window.
  Sleep(400);
  EXPECT_EQ(S_OK, object_->DeleteMessages(2, 2, 0, &result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(S_OK, object_->DeleteMessages(7, 9, 1, &result));
  // A NO from the server is result 3, distinct from 2 for BAD.
  EXPECT_EQ(3, result);
  ExpectScriptRan(server);
}

TEST_F(MessageOpsTest, CopiesRenamesAndSearches) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 COPY 3:* Sent")
      .Send("100 OK\r\n")
      .Expect("101 UID COPY 4:6 \"My Folder\"")
      .Send("101 OK\r\n")
      .Expect("102 RENAME A B")
      .Send("102 OK\r\n")
      .Expect("103 SEARCH UNSEEN")
      .Send("* SEARCH 2 4 7\r\n103 OK\r\n")
      .Expect("104 UID SEARCH CHARSET UTF-8 SUBJECT report")
      .Send("* SEARCH\r\n104 OK\r\n")
      .Expect("105 SEARCH BADKEY")
      .Send("105 NO unknown key\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  // Only the mailbox and nFirst: the defaults run to the last message by
  // sequence numbers.
  Bstr sent(L"Sent");
  // Automation passes arguments in reverse order: args[0] is the last one given, nFirst, and
  // args[1] is the mailbox.
  VARIANT args[2];
  VariantInit(&args[0]);
  V_VT(&args[0]) = VT_I4;
  V_I4(&args[0]) = 3;
  VariantInit(&args[1]);
  V_VT(&args[1]) = VT_BSTR;
  // The argument only borrows the string; sent keeps ownership, so args[1] must not be cleared.
  V_BSTR(&args[1]) = sent.get();
  Variant copied;
  ASSERT_EQ(S_OK, InvokeByName(object_.get(), L"CopyMessages", DISPATCH_METHOD, args, 2, copied.get()));
  EXPECT_EQ(0, V_I4(copied.get()));
  long result = -1;
  // The space forces quotes around the name in the command, whereas "Sent" goes out bare.
  Bstr folder(L"My Folder");
  EXPECT_EQ(S_OK, object_->CopyMessages(folder.get(), 4, 6, 1, &result));
  EXPECT_EQ(0, result);
  Bstr a(L"A"), b(L"B");
  EXPECT_EQ(S_OK, object_->RenameMailbox(a.get(), b.get(), &result));
  EXPECT_EQ(0, result);

  // The charset text is placed unchanged before the criteria. Hits come back as numbers separated
  // by spaces, and a NO comes back as text, "-ERR: 3", because Search returns a string and has no
  // separate result code.
  const struct {
    const wchar_t* charset;
    const wchar_t* criteria;
    long uid;
    const wchar_t* results;
  } searches[] = {{L"", L"UNSEEN", 0, L"2 4 7"},
                  {L"CHARSET UTF-8", L"SUBJECT report", 1, L""},
                  {L"", L"BADKEY", 0, L"-ERR: 3"}};
  for (const auto& row : searches) {
    Bstr charset(row.charset), criteria(row.criteria), found;
    EXPECT_EQ(S_OK, object_->Search(charset.get(), criteria.get(), row.uid, found.put()));
    // A search without hits must give an empty string, not a null one, so a client can tell it
    // from a call that returned nothing.
    EXPECT_FALSE(found.is_null());
    EXPECT_EQ(row.results, found.str()) << Narrow(row.criteria);
  }
  ExpectScriptRan(server);
}

// A null argument fails the call itself with an error HRESULT, unlike a bad value, which returns
// S_OK and a result code.
TEST_F(MessageOpsTest, MissingArgumentsAreRefusedAndNothingIsSent) {
  FakeImapServer server;
  server.Send("* OK\r\n").ExpectSilence(500).HoldSilent(2000);
  ConnectTo(server);
  Bstr name(L"INBOX");
  long result = -1;
  using Member = HRESULT (STDMETHODCALLTYPE IWFIMAP4::*)(BSTR, long*);
  const struct {
    const char* what;
    Member member;
    long start;  // CreateMailbox and DeleteMailbox start from 9
  } rows[] = {{"SelectMailbox", &IWFIMAP4::SelectMailbox, 0}, {"ExamineMailbox", &IWFIMAP4::ExamineMailbox, 0},
              {"CreateMailbox", &IWFIMAP4::CreateMailbox, 9}, {"DeleteMailbox", &IWFIMAP4::DeleteMailbox, 9},
              {"Subscribe", &IWFIMAP4::Subscribe, 0},         {"Unsubscribe", &IWFIMAP4::Unsubscribe, 0}};
  for (const auto& row : rows) {
    // Reset for every row, so the start value checked below must have been written by the refused
    // call.
    result = -1;
    EXPECT_EQ(E_INVALIDARG, (object_.get()->*row.member)(nullptr, &result)) << row.what;
    EXPECT_EQ(row.start, result) << row.what;
    // A valid name with no place for the result is refused as well, before a command goes out.
    EXPECT_EQ(E_POINTER, (object_.get()->*row.member)(name.get(), nullptr)) << row.what;
  }
  EXPECT_EQ(E_INVALIDARG, object_->RenameMailbox(name.get(), nullptr, &result));
  EXPECT_EQ(9, result);
  EXPECT_EQ(E_INVALIDARG, object_->CopyMessages(nullptr, 1, -1, 0, &result));
  // Both Append calls pass a null date, which is allowed; the refusals come from the missing
  // mailbox here and the missing message in the next call.
  EXPECT_EQ(E_INVALIDARG, object_->Append(nullptr, 0, nullptr, name.get(), &result));
  EXPECT_EQ(E_INVALIDARG, object_->Append(name.get(), 0, nullptr, nullptr, &result));
  Bstr found;
  // The charset may be empty but not null.
  EXPECT_EQ(E_INVALIDARG, object_->Search(nullptr, name.get(), 0, found.put()));
  EXPECT_EQ(E_INVALIDARG, object_->Search(name.get(), nullptr, 0, found.put()));
  EXPECT_EQ(E_POINTER, object_->Search(name.get(), name.get(), 0, nullptr));
  EXPECT_EQ(E_POINTER, object_->get_Envelopes(nullptr));
  EXPECT_EQ(E_POINTER, object_->get_Mailboxes(nullptr));
  ExpectScriptRan(server);
}

// A line break ends an IMAP command, so text after it would reach the server as a command of its
// own. A lone LF is refused just like CR LF.
TEST_F(MessageOpsTest, ALineBreakFromTheClientIsRefusedBeforeAnythingIsSent) {
  FakeImapServer server;
  server.Send("* OK\r\n").Expect("100 NOOP").Send("100 OK\r\n").HoldSilent(3000);
  ConnectTo(server);
  // The breaks in the message are legitimate, since a body travels as a counted literal; in the
  // Append call below it is the date that carries the forbidden one.
  Bstr injected(L"INBOX\r\n1 DELETE Sent"), lf(L"INBOX\n"), plain(L"INBOX"), message(L"Subject: x\r\n\r\nbody\r\n");
  Bstr date(L"\"04-Mar-2025 10:00:00 +0000\"\r\nX"), empty(L""), criteria(L"ALL\r\n1 LOGOUT");
  long result = -1;
  EXPECT_EQ(S_OK, object_->SelectMailbox(injected.get(), &result));
  EXPECT_EQ(5, result);
  EXPECT_EQ(S_OK, object_->CreateMailbox(lf.get(), &result));
  EXPECT_EQ(5, result);
  EXPECT_EQ(S_OK, object_->RenameMailbox(plain.get(), injected.get(), &result));
  EXPECT_EQ(5, result);
  EXPECT_EQ(S_OK, object_->CopyMessages(lf.get(), 1, -1, 0, &result));
  EXPECT_EQ(5, result);
  EXPECT_EQ(S_OK, object_->Append(plain.get(), 0, date.get(), message.get(), &result));
  EXPECT_EQ(5, result);
  Bstr found;
  EXPECT_EQ(S_OK, object_->Search(empty.get(), criteria.get(), 0, found.put()));
  // The same code 5 as above, delivered in the returned text.
  EXPECT_EQ(L"-ERR: 5", found.str());
  // The next command is the first the server sees.
  EXPECT_EQ(S_OK, object_->Noop(&result));
  EXPECT_EQ(0, result);
  ExpectScriptRan(server);
  // Compares everything the server received, and tag 100 shows that the refused calls did not use
  // up a number.
  EXPECT_EQ("100 NOOP\r\n", server.received());
}

// Flag 256 makes the message argument a file path; without it the argument is the message text.
// The bit itself never appears in the flag list sent.
TEST_F(MessageOpsTest, AppendReadsItsFileWhole) {
  char dir[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, dir));
  // GetTempPathA returns a path that ends in a backslash, so the file name can follow directly.
  const std::string path = std::string(dir) + "wfobjects-append.eml";
  const std::string content = "Subject: from a file\r\n\r\nline\r\n";
  // Binary mode keeps each CR LF as written. Text mode on Windows would expand the LF again, and
  // the file would no longer match content.size().
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f != nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  FakeImapServer server;
  // The literal's size is 30 for the file: 20 characters of subject, two line breaks, "line" and a
  // final break. The last empty line expected is the CR LF that closes the command after the
  // literal, which the size does not count.
  server.Send("* OK\r\n")
      .Expect("100 APPEND INBOX (\\Seen) {" + std::to_string(content.size()) + "}")
      .Send("+ go\r\n")
      .Expect("Subject: from a file")
      .Expect("")
      .Expect("line")
      .Expect("")
      .Send("100 OK\r\n")
      .Expect("101 APPEND INBOX (\\Flagged) \"04-Mar-2025 10:00:00 +0000\" {9}")
      .Send("+ go\r\n")
      .Expect("Subject: ")
      .Send("101 OK\r\n")
      .Expect("102 APPEND INBOX {9}")
      .Send("+ go\r\n")
      .Expect("Subject: ")
      .Send("102 OK\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  Bstr inbox(L"INBOX"), file(Widen(path)), missing(Widen(path + ".missing")), empty(L"");
  Bstr date(L"\"04-Mar-2025 10:00:00 +0000\""), text(L"Subject: ");
  long result = -1;
  // An unreadable file gives result 11 before anything is sent, so the next Append still gets tag
  // 100.
  EXPECT_EQ(S_OK, object_->Append(inbox.get(), 256, empty.get(), missing.get(), &result));
  EXPECT_EQ(11, result);
  // 257 is 256 + 1: read the file and set \Seen. The empty date is left out of the command.
  EXPECT_EQ(S_OK, object_->Append(inbox.get(), 257, empty.get(), file.get(), &result));
  EXPECT_EQ(0, result);
  // Here 4 is \Flagged, and the date goes out with the quotes the caller supplied. The text has
  // nine characters, hence {9}.
  EXPECT_EQ(S_OK, object_->Append(inbox.get(), 4, date.get(), text.get(), &result));
  EXPECT_EQ(0, result);
  // With no flags and a null date both parts disappear, and the size follows the mailbox directly.
  EXPECT_EQ(S_OK, object_->Append(inbox.get(), 0, nullptr, text.get(), &result));
  EXPECT_EQ(0, result);
  ExpectScriptRan(server);
  DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace comtest
