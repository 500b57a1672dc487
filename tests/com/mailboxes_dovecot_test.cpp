// A whole session through COM against the Dovecot fixture: the seeded
// mailboxes and the INBOX's envelopes, then every mailbox and message
// member on mailboxes of the test's own (second user, unique names, so
// tests running side by side never meet), and the counts a NOOP brings
// when another connection has appended a message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "com_test_support.h"
#include "event_sink.h"
#include "support/dovecot_env.h"

namespace comtest {
namespace {

// Drives the IWFIMAP4 COM object through live IMAP sessions and checks both the results and the
// notifications it gives. Session creates, connects and logs in an object, Call runs the members
// that take one name, and Texts walks a collection by late binding to return one property of its
// items as text. A download has to come before Texts, because the collections show what the last
// download brought. EventSink records notifications, so the tests connect or clear it just before
// the step whose events they compare.
const wchar_t kMessage[] =
    L"From: COM Test <com@example.com>\r\n"
    L"To: Second User <wftest2@example.com>\r\n"
    L"Subject: appended through COM\r\n"
    L"Date: Tue, 04 Mar 2025 10:00:00 +0000\r\n"
    L"\r\n"
    L"Body.\r\n";

// The process id separates test processes that run side by side, and the clock separates names
// within one process. With prefix ComA, process 1234 and a tick count of 5000000123456789, the
// remainder is 23456789 and the name is ComA1234-23456789.
std::wstring UniqueName(const wchar_t* prefix) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::wstring(prefix) + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(now % 100000000);
}

class MailboxesDovecotTest : public testing::Test {
 protected:
  // Returns an empty pointer only when the object can't be created. A failed Connect or Login is
  // recorded as a test failure but the object is still returned, so a caller's ASSERT_TRUE covers
  // creation alone. EXPECT is used because the ASSERT macros need a function that returns void.
  Ptr<IWFIMAP4> Session(const wftest::DovecotEnv& env, const std::string& user, const std::string& password) {
    Ptr<IWFIMAP4> object = CreateMain();
    EXPECT_TRUE(object);
    if (!object) return object;
    EXPECT_EQ(S_OK, object->put_MailPort(env.port));
    Bstr host(Widen(env.host)), u(Widen(user)), p(Widen(password));
    // Starts at -1 so that a call which never writes its result fails the check for 0.
    long result = -1;
    EXPECT_EQ(S_OK, object->Connect(host.get(), &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(S_OK, object->Login(u.get(), p.get(), &result));
    EXPECT_EQ(0, result);
    return object;
  }
  // Takes a pointer to member, so that members with the signature (BSTR, long*) share one path:
  // the HRESULT must be S_OK, and the IMAP outcome comes back as the return value for the caller
  // to judge.
  static long Call(IWFIMAP4* object, HRESULT (STDMETHODCALLTYPE IWFIMAP4::*member)(BSTR, long*),
                   const std::wstring& name) {
    Bstr text(name);
    long result = -1;
    EXPECT_EQ(S_OK, (object->*member)(text.get(), &result)) << Narrow(name);
    return result;
  }
  // Fetches the collection afresh on each call, so two calls around a download can differ. The
  // flag picks Mailboxes when true and Envelopes when false. An empty collection gives an empty
  // vector.
  static std::vector<std::wstring> Texts(IWFIMAP4* object, bool mailboxes, const wchar_t* property) {
    Variant v;
    EXPECT_EQ(S_OK, mailboxes ? object->get_Mailboxes(v.get()) : object->get_Envelopes(v.get()));
    std::vector<std::wstring> out;
    Variant count;
    EXPECT_EQ(S_OK, GetProperty(V_DISPATCH(v.get()), L"Count", count.get()));
    // Item counts from 1, so the loop runs from 1 up to and including Count.
    for (long i = 1; i <= V_I4(count.get()); ++i) {
      VARIANT index;
      VariantInit(&index);
      V_VT(&index) = VT_I4;
      V_I4(&index) = i;
      Variant item;
      EXPECT_EQ(S_OK, InvokeByName(V_DISPATCH(v.get()), L"Item", DISPATCH_PROPERTYGET, &index, 1, item.get()));
      Variant value;
      EXPECT_EQ(S_OK, GetProperty(V_DISPATCH(item.get()), property, value.get()));
      // Converts in place, so number properties come out as text too: a Flags value of 20 reads as
      // "20".
      VariantChangeType(value.get(), value.get(), 0, VT_BSTR);
      out.emplace_back(V_BSTR(value.get()), SysStringLen(V_BSTR(value.get())));
    }
    return out;
  }
  static bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
    for (const std::wstring& t : texts) {
      if (t == text) return true;
    }
    return false;
  }
};

TEST_F(MailboxesDovecotTest, ListsTheSeededMailboxesAndTheInboxEnvelopes) {
  WF_REQUIRE_DOVECOT(env);
  Ptr<IWFIMAP4> object = Session(env, env.user, env.password);
  ASSERT_TRUE(object);
  EventSink sink;
  ASSERT_TRUE(sink.Connect(object.get()));
  long result = -1;
  ASSERT_EQ(S_OK, object->DownloadMailboxes(0, &result));
  EXPECT_EQ(0, result);
  const std::vector<std::wstring> names = Texts(object.get(), true, L"Name");
  // The name with a space is expected with its quotes, just as the object reports it.
  for (const wchar_t* seeded : {L"INBOX", L"Sent", L"Drafts", L"Archive/2025", L"\"My Folder\""}) {
    EXPECT_TRUE(Contains(names, seeded)) << Narrow(seeded);
  }
  // Compares with a list of the same length filled with slashes, so the check fails on a wrong
  // delimiter as well as on a changed item count.
  EXPECT_EQ(std::vector<std::wstring>(names.size(), L"/"), Texts(object.get(), true, L"Delimiter"));
  // Subscribed ones only, in the server's order.
  ASSERT_EQ(S_OK, object->DownloadMailboxes(1, &result));
  EXPECT_EQ(0, result);
  const std::vector<std::wstring> subscribed = Texts(object.get(), true, L"Name");
  EXPECT_FALSE(Contains(subscribed, L"Drafts"));
  EXPECT_TRUE(Contains(subscribed, L"Sent"));

  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::ExamineMailbox, L"INBOX"));
  // The select comes last, so INBOX is the open mailbox for the envelope download below.
  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::SelectMailbox, L"INBOX"));
  // Drops the events recorded so far, because the next check compares the whole list.
  sink.Clear();
  // The range 1 to -1 reaches to the last message: four envelopes arrive, with one (101, n, 0) for
  // each and (101, 0, 0) at the end.
  ASSERT_EQ(S_OK, object->DownloadEnvelopes(1, -1, 0, &result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(sink.events(), (std::vector<SinkEvent>{Status(101, 1, 0), Status(101, 2, 0), Status(101, 3, 0),
                                                   Status(101, 4, 0), Status(101, 0, 0)}));
  EXPECT_EQ((std::vector<std::wstring>{L"1", L"2", L"3", L"4"}), Texts(object.get(), false, L"IMAPID"));
  const std::vector<std::wstring> subjects = Texts(object.get(), false, L"Subject");
  ASSERT_EQ(4u, subjects.size());
  EXPECT_EQ(L"Welcome to the test mailbox", subjects[0]);
  EXPECT_EQ(L"Re: Quarterly figures (attachment)", subjects[3]);
  const std::vector<std::wstring> senders = Texts(object.get(), false, L"From");
  ASSERT_EQ(4u, senders.size());
  EXPECT_EQ(L"Alice Example", senders[0]);
  EXPECT_EQ(L"Bob Sample", senders[1]);
  EXPECT_EQ(L"alice@example.com", Texts(object.get(), false, L"FromAddr")[0]);
  // \Seen and \Flagged; \Recent (16) goes to whichever session of the
  // run selected the INBOX first.
  const std::vector<std::wstring> flags = Texts(object.get(), false, L"Flags");
  // Masking out 16 makes the check independent of \Recent: 17 and 1 both become 1.
  EXPECT_EQ(1, std::stol(flags[0]) & ~16L);
  EXPECT_EQ(4, std::stol(flags[1]) & ~16L);
  // A refused range gives the engine's code and still ends with (101, 0, 0).
  sink.Clear();
  ASSERT_EQ(S_OK, object->DownloadEnvelopes(0, 0, 0, &result));
  EXPECT_NE(0, result);
  EXPECT_EQ(sink.events(), std::vector<SinkEvent>{Status(101, 0, 0)});
  // The refused download also empties the collection; the four earlier envelopes don't stay
  // behind.
  EXPECT_TRUE(Texts(object.get(), false, L"Subject").empty());
  // 3 is also the result further down for creating a mailbox that exists and for deleting one that
  // is gone.
  EXPECT_EQ(3, Call(object.get(), &IWFIMAP4::SelectMailbox, L"No Such Mailbox"));
}

TEST_F(MailboxesDovecotTest, EveryMailboxAndMessageMemberOnAMailboxOfItsOwn) {
  WF_REQUIRE_DOVECOT(env);
  Ptr<IWFIMAP4> object = Session(env, env.user2, env.password2);
  ASSERT_TRUE(object);
  EventSink sink;
  ASSERT_TRUE(sink.Connect(object.get()));
  const std::wstring a = UniqueName(L"ComA");
  const std::wstring b = UniqueName(L"ComB");
  long result = -1;
  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::CreateMailbox, a));
  EXPECT_EQ(3, Call(object.get(), &IWFIMAP4::CreateMailbox, a));  // exists already
  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::Subscribe, a));
  ASSERT_EQ(S_OK, object->DownloadMailboxes(1, &result));
  EXPECT_TRUE(Contains(Texts(object.get(), true, L"Name"), a));
  Bstr from(a), to(b);
  // Renaming moves the one mailbox from a to b, so the next full list must show b and no longer a.
  ASSERT_EQ(S_OK, object->RenameMailbox(from.get(), to.get(), &result));
  EXPECT_EQ(0, result);
  ASSERT_EQ(S_OK, object->DownloadMailboxes(0, &result));
  EXPECT_TRUE(Contains(Texts(object.get(), true, L"Name"), b));
  EXPECT_FALSE(Contains(Texts(object.get(), true, L"Name"), a));

  // One message from text with \Flagged, one from a file with \Seen.
  char dir[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, dir));
  const std::string path = std::string(dir) + "wfobjects-dovecot-append.eml";
  {
    // Binary mode keeps the CRLF line ends as they are; text mode would write an extra CR before
    // each LF.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr);
    const std::string text = Narrow(kMessage);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The date argument carries its own double quotes, while the envelope's Date is later read back
  // without them.
  Bstr mailbox(b), message(kMessage), file(Widen(path)), empty(L""), date(L"\"05-Mar-2025 09:30:00 +0000\"");
  ASSERT_EQ(S_OK, object->Append(mailbox.get(), 4, date.get(), message.get(), &result));
  EXPECT_EQ(0, result);
  // 257 is 256 + 1. The 1 is \Seen, and with 256 added the text argument is taken as the path of a
  // file to append. The empty date sets none.
  ASSERT_EQ(S_OK, object->Append(mailbox.get(), 257, empty.get(), file.get(), &result));
  EXPECT_EQ(0, result);
  // The file can go only after Append has returned, since that call reads it.
  DeleteFileA(path.c_str());

  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::SelectMailbox, b));
  ASSERT_EQ(S_OK, object->DownloadEnvelopes(1, -1, 0, &result));
  // Both are \\Recent (16) to the first session that selects the mailbox.
  EXPECT_EQ((std::vector<std::wstring>{L"20", L"17"}), Texts(object.get(), false, L"Flags"));
  EXPECT_EQ(L"05-Mar-2025 09:30:00 +0000", Texts(object.get(), false, L"Date")[0]);
  EXPECT_EQ((std::vector<std::wstring>{L"appended through COM", L"appended through COM"}),
            Texts(object.get(), false, L"Subject"));

  Bstr found, none(L""), charset(L"CHARSET UTF-8"), seen(L"SEEN"), flagged(L"FLAGGED"), bad(L"NOSUCHKEY");
  // Only the second message was appended with \Seen, so the answer is its sequence number.
  ASSERT_EQ(S_OK, object->Search(none.get(), seen.get(), 0, found.put()));
  EXPECT_EQ(L"2", found.str());
  // The 1 asks for UIDs. In this new mailbox the first message's UID equals its sequence number.
  ASSERT_EQ(S_OK, object->Search(charset.get(), flagged.get(), 1, found.put()));
  EXPECT_EQ(L"1", found.str());
  // A failed search still returns S_OK; the error code travels inside the result text.
  ASSERT_EQ(S_OK, object->Search(none.get(), bad.get(), 0, found.put()));
  EXPECT_EQ(L"-ERR: 2", found.str());

  // A flag store's answer is status 1 and adds no envelope.
  sink.Clear();
  // Adds \Seen to message 1, which held 4 + 16 = 20, so the event must report 21 and message
  // number 2nd value 1.
  ASSERT_EQ(S_OK, object->SetMessageFlags(1, 1, 1, 0, &result));
  EXPECT_EQ(0, result);
  ASSERT_EQ(1u, sink.events().size());
  EXPECT_EQ(1, sink.events()[0].event);
  EXPECT_EQ(1 | 4 | 16, sink.events()[0].value1);
  EXPECT_EQ(1, sink.events()[0].value2);
  EXPECT_EQ(2u, Texts(object.get(), false, L"Subject").size());
  ASSERT_EQ(S_OK, object->SetMessageFlags(1, 0, 7, 0, &result));
  EXPECT_EQ(2, result);  // no data item: the server's BAD

  // Copy both back to INBOX-less set by sequence numbers, mark one
  // deleted, expunge, close.
  const std::wstring c = UniqueName(L"ComC");
  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::CreateMailbox, c));
  Bstr copy_to(c);
  // The copy has to come before the deletion, so that the third mailbox receives both messages.
  ASSERT_EQ(S_OK, object->CopyMessages(copy_to.get(), 1, -1, 0, &result));
  EXPECT_EQ(0, result);
  ASSERT_EQ(S_OK, object->DeleteMessages(2, 2, 0, &result));
  EXPECT_EQ(0, result);
  // Expunge takes no name and so doesn't fit Call; the lambda checks its HRESULT and passes on the
  // result.
  EXPECT_EQ(0, [&] {
    long r = -1;
    EXPECT_EQ(S_OK, object->Expunge(&r));
    return r;
  }());
  ASSERT_EQ(S_OK, object->DownloadEnvelopes(1, -1, 0, &result));
  EXPECT_EQ(1u, Texts(object.get(), false, L"Subject").size());
  ASSERT_EQ(S_OK, object->ExpungeAndClose(&result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::ExamineMailbox, c));
  ASSERT_EQ(S_OK, object->DownloadEnvelopes(1, -1, 0, &result));
  // The copies are messages of their own, so the expunge in the other mailbox leaves both in
  // place.
  EXPECT_EQ(2u, Texts(object.get(), false, L"Subject").size());

  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::Unsubscribe, b));
  // Opening INBOX first means that neither mailbox deleted below is still the open one.
  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::SelectMailbox, L"INBOX"));
  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::DeleteMailbox, b));
  EXPECT_EQ(0, Call(object.get(), &IWFIMAP4::DeleteMailbox, c));
  EXPECT_EQ(3, Call(object.get(), &IWFIMAP4::DeleteMailbox, b));
}

TEST_F(MailboxesDovecotTest, ANoopAfterAnotherConnectionAppendedBringsTheNewCount) {
  WF_REQUIRE_DOVECOT(env);
  Ptr<IWFIMAP4> watcher = Session(env, env.user2, env.password2);
  Ptr<IWFIMAP4> writer = Session(env, env.user2, env.password2);
  ASSERT_TRUE(watcher && writer);
  const std::wstring name = UniqueName(L"ComNoop");
  EXPECT_EQ(0, Call(writer.get(), &IWFIMAP4::CreateMailbox, name));
  // The watcher opens the mailbox while it is empty and before its sink is connected, so the sink
  // sees only what follows.
  EXPECT_EQ(0, Call(watcher.get(), &IWFIMAP4::SelectMailbox, name));
  EventSink sink;
  ASSERT_TRUE(sink.Connect(watcher.get()));
  Bstr mailbox(name), message(kMessage);
  long result = -1;
  ASSERT_EQ(S_OK, writer->Append(mailbox.get(), 0, nullptr, message.get(), &result));
  EXPECT_EQ(0, result);
  ASSERT_EQ(S_OK, watcher->Noop(&result));
  EXPECT_EQ(0, result);
  bool exists = false;
  // Searches the whole list, as the NOOP may bring other notifications besides the new count of 1.
  for (const SinkEvent& e : sink.events()) exists = exists || e == Status(2, 1, 0);
  EXPECT_TRUE(exists) << testing::PrintToString(sink.events());
  sink.Disconnect();
  // The watcher leaves the mailbox before the writer deletes it.
  EXPECT_EQ(0, Call(watcher.get(), &IWFIMAP4::SelectMailbox, L"INBOX"));
  EXPECT_EQ(0, Call(writer.get(), &IWFIMAP4::DeleteMailbox, name));
}

}  // namespace
}  // namespace comtest
