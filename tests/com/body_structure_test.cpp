// DownloadBodyStructure, RootBodyStructurePart and DownloadMessagePart
// against the scripted server (the exact commands, the tree of a
// forwarded message with its part numbers, the results and log lines of
// the failures) and against Dovecot's seeded INBOX.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "body_structure_walk.h"
#include "com_test_support.h"
#include "dovecot_session.h"
#include "log_file.h"
#include "scripted_server_test.h"
#include "support/dovecot_env.h"
#include "support/fake_imap_server.h"

namespace comtest {
namespace {

using wftest::FakeImapServer;

// A text part, then a forwarded message whose body is a multipart with a
// text part and a PDF.
const char kForwardedStructure[] =
    "BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 120 5 NIL NIL NIL NIL)"
    "(\"message\" \"rfc822\" (\"name\" \"Fwd.eml\") NIL NIL \"7bit\" 1834 "
    "(\"Mon, 3 Mar 2025 09:00:00 +0100\" \"Inner\" NIL NIL NIL NIL NIL NIL NIL \"<fwd@example.net>\") "
    "((\"text\" \"plain\" NIL NIL NIL \"quoted-printable\" 310 9 NIL NIL NIL NIL)"
    "(\"application\" \"pdf\" (\"name\" \"draft.pdf\") \"<pdf@x>\" NIL \"base64\" 1024 NIL "
    "(\"attachment\" (\"filename\" \"draft.pdf\")) NIL NIL) \"mixed\" (\"boundary\" \"inner\") NIL NIL NIL) "
    "41 NIL (\"attachment\" NIL) NIL NIL) \"mixed\" (\"boundary\" \"outer\") NIL NIL NIL)";

// Fixture for the tests below that talk to a scripted server or to none. GoogleTest builds a new
// fixture for each test, so the log file starts afresh every time, and only the tests that call
// UseLog have the object write to it.
class BodyStructureTest : public ScriptedServerTest {
 protected:
  // Call this before the download whose lines are to be counted. The ASSERT inside needs a void
  // function and ends only this helper when it fails; the test itself goes on.
  void UseLog() {
    Bstr path(Widen(log_.path()));
    ASSERT_EQ(S_OK, object_->put_LogFile(path.get()));
  }
  TempLogFile log_;
};

TEST_F(BodyStructureTest, TheTreeOfAForwardedMessageWithItsPartNumbers) {
  FakeImapServer server;
  // The tags 100 and 101 tie each answer to its command, so the downloads below must keep this
  // order. The second answer carries sequence number 3 for UID 42, and its size field is
  // deliberately not a clean number.
  server.Send("* OK\r\n")
      .Expect("100 FETCH 7 BODYSTRUCTURE")
      .Send(std::string("* 7 FETCH (") + kForwardedStructure + ")\r\n100 OK done\r\n")
      .Expect("101 UID FETCH 42 BODYSTRUCTURE")
      .Send("* 3 FETCH (UID 42 BODYSTRUCTURE (\"text\" \"plain\" NIL NIL NIL \"7bit\" 12x NIL NIL NIL NIL))\r\n"
            "101 OK done\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  // Before the first download: an empty part.
  Ptr<IDispatch> empty = RootPart(object_.get());
  // Even without a download the object hands out a part, so a client can read the root without a
  // null check.
  ASSERT_TRUE(empty);
  EXPECT_FALSE(Link(empty.get(), L"SubPart"));
  EXPECT_EQ("", PartField(empty.get(), L"ContentType"));

  // Starting from -1 shows that the 0 was written by the call and was not there before.
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadBodyStructure(7, 0, &result));
  EXPECT_EQ(0, result);
  Ptr<IDispatch> root = RootPart(object_.get());
  ASSERT_TRUE(root);
  // The download brings a new root object instead of refilling the old one. As empty still holds
  // its reference, the two addresses cannot be equal by reuse.
  EXPECT_NE(empty.get(), root.get());
  std::string walk;
  Walk(root.get(), walk);
  // Each entry is part number, type, size and line count. The root has no number, hence the
  // leading space. The forwarded message and the multipart that is its body share number 2, and
  // the children of that body continue as 2.1 and 2.2. Multiparts and the PDF have no line count
  // and show 0.
  EXPECT_EQ(
      " multipart/mixed 0 0;"
      "1 text/plain 120 5;"
      "2 message/rfc822 1834 41;"
      "2 multipart/mixed 0 0;"
      "2.1 text/plain 310 9;"
      "2.2 application/pdf 1024 0;",
      walk);
  // The root's first child is part 1; its next sibling is part 2, the forwarded message.
  Ptr<IDispatch> forward = Link(Link(root.get(), L"SubPart").get(), L"NextPart");
  EXPECT_EQ("attachment", PartField(forward.get(), L"Disposition"));

  // A single part: no SubPart, the size from its leading digits. The old
  // tree a client holds keeps its values.
  ASSERT_EQ(S_OK, object_->DownloadBodyStructure(42, 1, &result));
  EXPECT_EQ(0, result);
  Ptr<IDispatch> single = RootPart(object_.get());
  EXPECT_FALSE(Link(single.get(), L"SubPart"));
  // The server sent 12x, of which 12 remains.
  EXPECT_EQ(12, PartNumber(single.get(), L"Size"));
  EXPECT_EQ("", PartField(single.get(), L"IMAPPartID"));
  EXPECT_EQ("attachment", PartField(forward.get(), L"Disposition"));
  ExpectScriptRan(server);
}

// A failed download still returns S_OK; the failure is told by result alone: 110 when the server
// says OK but sends no structure, 3 when it answers NO.
TEST_F(BodyStructureTest, FailuresGiveTheirCodesAndLogLinesAndKeepTheTree) {
  UseLog();
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 FETCH 1 BODYSTRUCTURE")
      .Send(std::string("* 1 FETCH (") + kForwardedStructure + ")\r\n100 OK done\r\n")
      .Expect("101 FETCH 99 BODYSTRUCTURE")
      .Send("101 OK nothing\r\n")
      .Expect("102 FETCH 5 BODYSTRUCTURE")
      .Send("102 NO no such message\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadBodyStructure(1, 0, &result));
  EXPECT_EQ(0, result);
  Ptr<IDispatch> kept = RootPart(object_.get());
  ASSERT_EQ(S_OK, object_->DownloadBodyStructure(99, 0, &result));
  EXPECT_EQ(110, result);
  ASSERT_EQ(S_OK, object_->DownloadBodyStructure(5, 0, &result));
  EXPECT_EQ(3, result);
  // Neither failure replaced the root: kept holds the object from message 1, so equal pointers
  // mean the very same tree.
  EXPECT_EQ(kept.get(), RootPart(object_.get()).get());
  ExpectScriptRan(server);
  const std::string log = log_.Content();
  // The line break in the search text makes this match only the line without a code, written for
  // message 99. The next check finds the line ending in 3, for message 5, so neither count
  // includes the other's line.
  EXPECT_EQ(1, CountOf(log, "-ERR downloading IMAP Body Structure.\r\n")) << log;
  EXPECT_EQ(1, CountOf(log, "-ERR downloading IMAP Body Structure. 3")) << log;
}

TEST_F(BodyStructureTest, WithoutAConnectionTheEnginesCodeAndItsLogLine) {
  UseLog();
  long result = -1;
  ASSERT_EQ(S_OK, object_->DownloadBodyStructure(1, 0, &result));
  // No ConnectTo came before, so the call fails with 8 and needs no server.
  EXPECT_EQ(8, result);
  EXPECT_EQ(1, CountOf(log_.Content(), "-ERR downloading IMAP Body Structure. 8")) << log_.Content();
  EXPECT_EQ(E_POINTER, object_->DownloadBodyStructure(1, 0, nullptr));
  EXPECT_EQ(E_POINTER, object_->get_RootBodyStructurePart(nullptr));
  // DownloadMessagePart answers with the engine's text.
  EXPECT_EQ(0u, PartText(object_.get(), 1, 0, L"BODY[1]").find(L"-ERR "));
}

// The item text goes into the command as given, and the third argument chooses between FETCH (0)
// and UID FETCH (1).
TEST_F(BodyStructureTest, DownloadMessagePartSendsTheItemAndReturnsTheSection) {
  FakeImapServer server;
  server.Send("* OK\r\n")
      .Expect("100 FETCH 7 BODY[2.1]")
      .Send("* 7 FETCH (BODY[2.1] {12}\r\nhello\r\nworld)\r\n100 OK done\r\n")
      .Expect("101 UID FETCH 42 RFC822.TEXT")
      .Send("* 3 FETCH (UID 42 RFC822.TEXT {4}\r\nbody)\r\n101 OK done\r\n")
      .Expect("102 FETCH 7 BODY[9]")
      .Send("102 BAD no such part\r\n")
      .Expect("103 FETCH 7 BODY[3]")
      .Send("103 OK nothing\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  // The literal's 12 bytes are 5 + 2 + 5: the line break inside the section counts and comes back
  // unchanged.
  EXPECT_EQ(L"hello\r\nworld", PartText(object_.get(), 7, 0, L"BODY[2.1]"));
  EXPECT_EQ(L"body", PartText(object_.get(), 42, 1, L"RFC822.TEXT"));
  const std::wstring missing = PartText(object_.get(), 7, 0, L"BODY[9]");
  EXPECT_EQ(0u, missing.find(L"-ERR ")) << Narrow(missing);
  EXPECT_NE(std::wstring::npos, missing.find(L"no such part")) << Narrow(missing);
  // An OK without the section is an error text too, not an empty string.
  EXPECT_EQ(0u, PartText(object_.get(), 7, 0, L"BODY[3]").find(L"-ERR "));
  EXPECT_EQ(E_POINTER, object_->DownloadMessagePart(7, 0, nullptr, nullptr));
  ExpectScriptRan(server);
}

TEST(BodyStructureDovecotTest, TheSeededMessagesStructuresAndAPart) {
  WF_REQUIRE_DOVECOT(env);
  Ptr<IWFIMAP4> object = DovecotSession(env, L"INBOX");
  ASSERT_TRUE(object);
  long result = -1;
  ASSERT_EQ(S_OK, object->DownloadBodyStructure(1, 0, &result));
  EXPECT_EQ(0, result);
  std::string walk;
  Walk(RootPart(object.get()).get(), walk);
  EXPECT_EQ(0u, walk.find(" text/plain ")) << walk;
  // Each entry ends in a semicolon, so the first one standing at the very end means a single
  // entry.
  EXPECT_EQ(walk.size() - 1, walk.find(';')) << walk;  // one part only

  ASSERT_EQ(S_OK, object->DownloadBodyStructure(2, 0, &result));
  EXPECT_EQ(0, result);
  // Without this, message 1's entry could still stand in front of the prefix checked below.
  walk.clear();
  Ptr<IDispatch> root = RootPart(object.get());
  Walk(root.get(), walk);
  EXPECT_EQ(0u, walk.find(" multipart/mixed 0 0;1 text/plain ")) << walk;
  Ptr<IDispatch> csv = Link(Link(root.get(), L"SubPart").get(), L"NextPart");
  ASSERT_TRUE(csv);
  EXPECT_EQ("2", PartField(csv.get(), L"IMAPPartID"));
  EXPECT_EQ("csv", PartField(csv.get(), L"ContentSubType"));
  EXPECT_EQ("attachment", PartField(csv.get(), L"Disposition"));
  EXPECT_FALSE(Link(csv.get(), L"NextPart"));

  // The part by the number the structure gave, as the message holds it.
  const std::wstring body = PartText(object.get(), 2, 0, L"BODY[2]");
  EXPECT_EQ(0u, body.find(L"cXVhcnRlcixyZXZlbnVl")) << Narrow(body);
  // Dovecot answers a part the message lacks with an empty section, and a
  // section it cannot parse with BAD, whose text follows "-ERR ".
  EXPECT_EQ(L"", PartText(object.get(), 2, 0, L"BODY[9]"));
  const std::wstring refused = PartText(object.get(), 2, 0, L"BODY[x]");
  EXPECT_EQ(0u, refused.find(L"-ERR ")) << Narrow(refused);
  // The prefix is five characters long, so a longer text proves that something follows it.
  EXPECT_LT(5u, refused.size()) << Narrow(refused);
  // Beyond the mailbox: Dovecot answers OK without a structure.
  ASSERT_EQ(S_OK, object->DownloadBodyStructure(999, 0, &result));
  EXPECT_NE(0, result);
  ASSERT_EQ(S_OK, object->Logout(&result));
}

}  // namespace
}  // namespace comtest
