// Against the Dovecot fixture: attached messages. One whose Subject is raw
// 8-bit text: Dovecot sends that subject as a literal inside the
// BODYSTRUCTURE list (inside the attached message's envelope); the
// response must be read whole, the structure parsed past it, and nothing
// of the subject taken for a server line. One that is multipart: its
// parts numbered under the attached message, fetched by those numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/envelope_record.h"
#include "imap/imap_client.h"
#include "platform/thread.h"
#include "support/dovecot_env.h"

namespace {

using wftest::EngineTest;

std::string Text(const wfbase::ByteText& text) { return text ? std::string(text.get(), text.length()) : "<null>"; }

std::string UniqueName(const std::string& prefix) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return prefix + " " + std::to_string(platform::CurrentThreadId()) + "-" + std::to_string(now % 100000000);
}

// The inner Subject starts like a response: read as a line, its bytes
// would announce a message that does not exist.
const char kInnerSubject[] = "* 99 EXISTS Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 (\") {5}";

const std::string kMessage = std::string(
    "From: Sender <sender@example.com>\r\n"
    "To: wftest2@example.com\r\n"
    "Subject: forwarded\r\n"
    "Date: Thu, 01 Jan 2026 00:00:00 +0000\r\n"
    "Message-ID: <outer@example.com>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "see attached\r\n"
    "--b1\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "From: A <a@x.org>\r\n"
    "To: b@y.org\r\n"
    "Subject: ") + kInnerSubject + "\r\n"
    "Date: Thu, 1 Jan 2026 00:00:00 +0000\r\n"
    "Message-ID: <inner@x.org>\r\n"
    "\r\n"
    "inner body\r\n"
    "--b1--\r\n";

// A forwarded multipart message: a note and a CSV file attached to it.
const std::string kForwardedMultipart =
    "From: Sender <sender@example.com>\r\n"
    "To: wftest2@example.com\r\n"
    "Subject: Fwd: figures\r\n"
    "Date: Fri, 02 Jan 2026 00:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "\r\n"
    "forwarding this\r\n"
    "--outer\r\n"
    "Content-Type: message/rfc822\r\n"
    "Content-Disposition: attachment; filename=\"figures.eml\"\r\n"
    "\r\n"
    "From: Carol <carol@example.net>\r\n"
    "To: sender@example.com\r\n"
    "Subject: figures\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"inner\"\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "\r\n"
    "see the file\r\n"
    "--inner\r\n"
    "Content-Type: text/csv; name=\"q1.csv\"\r\n"
    "Content-Disposition: attachment; filename=\"q1.csv\"\r\n"
    "\r\n"
    "quarter,revenue\r\n"
    "Q1,1200\r\n"
    "--inner--\r\n"
    "--outer--\r\n";

class DovecotListLiteralTest : public EngineTest {
 protected:
  // Logs in as the second user and examines a new mailbox of its own
  // that holds `message` alone.
  void ExamineNewBoxWith(const wftest::DovecotEnv& env, const std::string& prefix, const std::string& message,
                         std::string* box) {
    ASSERT_EQ(ImapConnect(client_, env.host.c_str(), env.port), 0u);
    ASSERT_EQ(ImapLogin(client_, env.user2.c_str(), env.password2.c_str()), 0u);
    *box = UniqueName(prefix);
    ASSERT_EQ(ImapCreateMailbox(client_, box->c_str()), 0u);
    ASSERT_EQ(ImapAppend(client_, box->c_str(), "()", "\"01-Jan-2026 00:00:00 +0000\"", message.c_str()), 0u);
    ASSERT_EQ(ImapExamine(client_, box->c_str()), 0u);
  }
};

TEST_F(DovecotListLiteralTest, AnAttachedMessagesEightBitSubjectInsideTheBodyStructure) {
  WF_REQUIRE_DOVECOT(env);
  std::string box;
  ASSERT_NO_FATAL_FAILURE(ExamineNewBoxWith(env, "Literal Box", kMessage, &box));
  events_.Clear();
  log_.Clear();

  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "1", "(UID BODYSTRUCTURE FLAGS)", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(events_.events(kImapEventExists).empty());
  EXPECT_TRUE(events_.events(kImapEventAlert).empty());
  EXPECT_FALSE(log_.Contains("* 99 EXISTS"));
  EXPECT_EQ(record->uid, 1u);
  EXPECT_NE(record->items_present & kItemFlags, 0u);
  ASSERT_TRUE(record->body_structure);
  const BodyStructureNode& root = *record->body_structure;
  // The multipart's own fields come after the attached message: the list
  // was read to its real end.
  EXPECT_STREQ(root.subtype.get(), "mixed");
  EXPECT_EQ(Text(root.multipart_parameters), "\"boundary\" \"b1\"");
  ASSERT_TRUE(root.first_child);
  ASSERT_TRUE(root.first_child->next_sibling);
  const BodyStructureNode& attached = *root.first_child->next_sibling;
  EXPECT_EQ(Text(attached.part_number), "2");
  EXPECT_EQ(Text(attached.type), "message");
  EXPECT_EQ(Text(attached.subtype), "rfc822");
  EXPECT_EQ(attached.next_sibling, nullptr);
  // Past the envelope with the subject's literal: the attached message's
  // body, its part's first child, and its line count.
  EXPECT_EQ(Text(attached.lines), "6");  // the line breaks inside the attached message
  ASSERT_TRUE(attached.first_child);
  EXPECT_EQ(Text(attached.first_child->part_number), "2.1");
  EXPECT_EQ(Text(attached.first_child->type), "text");
  EXPECT_EQ(Text(attached.first_child->lines), "0");
  EXPECT_FALSE(attached.first_child->first_child);

  ASSERT_EQ(ImapClose(client_), 0u);
  EXPECT_EQ(ImapDeleteMailbox(client_, box.c_str()), 0u);
}

TEST_F(DovecotListLiteralTest, AForwardedMultipartMessagesPartsByNumber) {
  WF_REQUIRE_DOVECOT(env);
  std::string box;
  ASSERT_NO_FATAL_FAILURE(ExamineNewBoxWith(env, "Forward Box", kForwardedMultipart, &box));

  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client_, "1", "BODYSTRUCTURE", &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->body_structure);
  ASSERT_TRUE(record->body_structure->first_child);
  const BodyStructureNode* forwarded = record->body_structure->first_child->next_sibling.get();
  ASSERT_NE(forwarded, nullptr);
  EXPECT_EQ(Text(forwarded->part_number), "2");
  EXPECT_EQ(Text(forwarded->subtype), "rfc822");
  EXPECT_EQ(Text(forwarded->lines), "17");
  EXPECT_EQ(Text(forwarded->disposition), "attachment");
  ASSERT_TRUE(forwarded->disposition_parameters);
  EXPECT_EQ(Text(forwarded->disposition_parameters->value), "figures.eml");
  ASSERT_TRUE(forwarded->first_child);
  const BodyStructureNode& body = *forwarded->first_child;
  EXPECT_EQ(body.multipart, 1u);
  EXPECT_EQ(Text(body.subtype), "mixed");
  ASSERT_TRUE(body.first_child);
  ASSERT_TRUE(body.first_child->next_sibling);
  const BodyStructureNode& csv = *body.first_child->next_sibling;
  EXPECT_EQ(Text(body.first_child->part_number), "2.1");
  EXPECT_EQ(Text(csv.part_number), "2.2");
  EXPECT_EQ(Text(csv.subtype), "csv");
  EXPECT_EQ(Text(csv.lines), "1");
  EXPECT_EQ(Text(csv.disposition), "attachment");
  const std::string csv_number = Text(csv.part_number);

  // The attached message's part, fetched by the number the tree gave it.
  ASSERT_EQ(ImapFetch(client_, "1", ("BODY.PEEK[" + csv_number + "]").c_str(), &record, 0), 0u);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Text(record->section), "2.2");
  EXPECT_EQ(Text(record->section_content), "quarter,revenue\r\nQ1,1200");

  ASSERT_EQ(ImapClose(client_), 0u);
  EXPECT_EQ(ImapDeleteMailbox(client_, box.c_str()), 0u);
}

}  // namespace
