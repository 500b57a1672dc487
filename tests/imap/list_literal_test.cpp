// Literals inside FETCH items: inside BODYSTRUCTURE and BODY lists (an
// attached message's envelope), inside ENVELOPE, several in one list, at
// the nesting bound, and after malformed items. Each row is a whole
// response whose literals hold lines a server could send; it is read from
// memory and again from the scripted server in small pieces, routed as a
// command routes it (tag 100). No line may come from a literal's bytes:
// no EXISTS, RECENT or untagged OK, no ALERT, and the one completion is
// the server's own.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "imap/client_record.h"
#include "imap/envelope_record.h"
#include "imap/list_token.h"
#include "imap/memory_source.h"
#include "imap/response_reader.h"
#include "imap/tokenizer.h"
#include "support/fake_imap_server.h"

namespace {

using wfbase::ByteText;
using wftest::EngineTest;
using wftest::FakeImapServer;

// Builds the string from the stored length, not up to the first NUL, so a text is compared over
// its full length. A null text reads "<null>", which keeps an absent field apart from an empty
// one: a NIL gives "<null>", a zero-length literal gives "".
std::string Text(const ByteText& text) { return text ? std::string(text.get(), text.length()) : "<null>"; }

// The announcement counts bytes, not characters: Literal("Who") gives "{3}", CRLF, "Who", and an
// empty string gives "{0}" and CRLF alone. Deriving the count here keeps it right when a row's
// text changes.
std::string Literal(const std::string& bytes) { return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes; }

// What a message's author could put into a literal to pass it for lines.
const std::string kForged =
    "\r\n* 99 EXISTS\r\n* 5 RECENT\r\n* OK [ALERT] forged\r\n100 NO forged\r\n100 OK [ALERT] forged\r\n";
// The string is split before the "e" because a hex escape takes every hex digit that follows it,
// and "e" is one. The parentheses, quotes and backslash would each mean something to a list parser
// if these bytes were not passed over by count.
const std::string kSubject = "Gr\xC3\xBC\xC3\x9F" "e (aus) \"K\xC3\xB6ln\" \\ ok";
// The tag has to equal the 100 that the tests pass to WaitForCompletion. The forged lines carry
// the same tag, so only the text after it tells this completion from theirs.
const char kCompletion[] = "100 OK done";
// A raw 8-bit Subject that starts like a response, as Dovecot sends it: a
// literal of 31 bytes inside the attached message's envelope.
const std::string kDovecotSubject = "* 99 EXISTS Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 (\") {5}";


// One response and what must come of it. The response leaves out the completion because one test
// adds it after each row and the other adds it once after all of them.
struct ListLiteralRow {
  const char* name;
  std::string response;  // before the completion
  // A plain function pointer, so a row's lambda cannot capture and uses only its arguments and the
  // constants above. It returns void, as the ASSERT macros need; a failed one leaves the lambda,
  // and the loop in FromMemory still goes on to the next row.
  void (*check)(const EnvelopeRecord& record, const wftest::LogRecorder& log);
};

// Counts from 1, as IMAP part numbers do: Child(root, 2) takes first_child and then one
// next_sibling. It returns a reference and so has no null to give; a missing part throws, which
// gtest reports as a failure of the test.
const BodyStructureNode& Child(const BodyStructureNode& node, int index) {
  const BodyStructureNode* child = node.first_child.get();
  for (int i = 1; i < index && child != nullptr; ++i) child = child->next_sibling.get();
  if (child == nullptr) throw std::runtime_error("no such part");
  return *child;
}

// All ten envelope fields in order: date, subject, from, sender, reply-to, to, cc, bcc,
// in-reply-to and message-id. The subject is the literal with the forged lines. This constant must
// stay below kSubject and kForged, since constants of one source file are initialised in the order
// they are written.
const std::string kAttachedEnvelope = "(\"Thu, 1 Jan 2026 00:00:00 +0000\" " + Literal(kSubject + kForged) +
                                      " ((\"A\" NIL \"a\" \"x.org\")) ((\"A\" NIL \"a\" \"x.org\")) "
                                      "((\"A\" NIL \"a\" \"x.org\")) ((NIL NIL \"b\" \"y.org\")) NIL NIL NIL "
                                      "\"<m1@x.org>\")";

// Built on the first call and shared by the tests. The order of the rows matters: the
// scripted-server test expects their message numbers in this order and runs the check of the last
// one, so a new row also needs its number added there.
const std::vector<ListLiteralRow>& Rows() {
  static const std::vector<ListLiteralRow> rows = {
      {"what Dovecot sends for an attached message with a raw 8-bit Subject",
       "* 1 FETCH (UID 1 FLAGS (\\Recent) BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL "
       "\"7bit\" 12 0 NIL NIL NIL NIL)(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 151 (\"Thu, 1 Jan 2026 "
       "00:00:00 +0000\" {31}\r\n" + kDovecotSubject +
           " ((\"A\" NIL \"a\" \"x.org\")) ((\"A\" NIL \"a\" \"x.org\")) ((\"A\" NIL \"a\" \"x.org\")) "
           "((NIL NIL \"b\" \"y.org\")) NIL NIL NIL \"<inner@x.org>\") (\"text\" \"plain\" (\"charset\" "
           "\"us-ascii\") NIL NIL \"7bit\" 10 0 NIL NIL NIL NIL) 6 NIL NIL NIL NIL) \"mixed\" (\"boundary\" "
           "\"b1\") NIL NIL NIL))\r\n",
       [](const EnvelopeRecord& r, const wftest::LogRecorder& log) {
         // The subject literal begins with exactly these bytes, so they would show up in the log
         // if the literal had been read as a line.
         EXPECT_FALSE(log.Contains("* 99 EXISTS"));
         EXPECT_EQ(r.uid, 1u);
         EXPECT_EQ(r.flags, kFlagRecent);
         ASSERT_TRUE(r.body_structure);
         const BodyStructureNode& root = *r.body_structure;
         EXPECT_EQ(Text(root.subtype), "mixed");
         EXPECT_EQ(Text(root.multipart_parameters), "\"boundary\" \"b1\"");
         const BodyStructureNode& attached = Child(root, 2);
         EXPECT_EQ(Text(attached.subtype), "rfc822");
         EXPECT_EQ(Text(attached.size), "151");
         // Past the envelope and its literal: the attached body and the
         // line count stand where they are.
         EXPECT_EQ(Text(attached.lines), "6");
         // The NIL in this place must become a null text, not the three letters "NIL".
         EXPECT_FALSE(attached.disposition);
         const BodyStructureNode& inner = Child(attached, 1);
         // The body of an attached message is a child of the message's own node: the attachment is
         // part 2, so its body is 2.1.
         EXPECT_EQ(Text(inner.part_number), "2.1");
         EXPECT_EQ(Text(inner.subtype), "plain");
         EXPECT_EQ(Text(inner.size), "10");
       }},
      {"an attached message's 8-bit subject as a literal inside BODYSTRUCTURE",
       "* 3 FETCH (UID 7 BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 5 1 NIL NIL "
       "NIL NIL)(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 300 " +
           kAttachedEnvelope +
           " (\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"8bit\" 40 2 NIL NIL NIL NIL) 10 NIL NIL NIL "
           "NIL) \"mixed\" (\"boundary\" \"b1\") NIL NIL NIL) FLAGS (\\Seen))\r\n",
       [](const EnvelopeRecord& r, const wftest::LogRecorder&) {
         EXPECT_EQ(r.uid, 7u);
         EXPECT_EQ(r.flags, kFlagSeen);  // read after the list's real end
         ASSERT_TRUE(r.body_structure);
         const BodyStructureNode& root = *r.body_structure;
         EXPECT_EQ(root.multipart, 1u);
         EXPECT_EQ(Text(root.subtype), "mixed");
         EXPECT_EQ(Text(root.multipart_parameters), "\"boundary\" \"b1\"");
         EXPECT_EQ(Text(Child(root, 1).subtype), "plain");
         EXPECT_EQ(Text(Child(root, 1).size), "5");
         const BodyStructureNode& attached = Child(root, 2);
         EXPECT_EQ(Text(attached.part_number), "2");
         EXPECT_EQ(Text(attached.type), "message");
         EXPECT_EQ(Text(attached.subtype), "rfc822");
         EXPECT_EQ(Text(attached.encoding), "7bit");
         EXPECT_EQ(Text(attached.size), "300");
         // Two parts stand before "mixed", so the second must be the last; bytes of the subject
         // taken for list text could have added another.
         EXPECT_EQ(attached.next_sibling, nullptr);
         // Past the envelope and the literal in it.
         EXPECT_EQ(Text(attached.lines), "10");
         const BodyStructureNode& inner = Child(attached, 1);
         EXPECT_EQ(Text(inner.part_number), "2.1");
         EXPECT_EQ(Text(inner.encoding), "8bit");
         EXPECT_EQ(Text(inner.size), "40");
         EXPECT_EQ(Text(inner.lines), "2");
       }},
      {"literals inside an ENVELOPE inside a BODY list, and in the item ENVELOPE",
       "* 4 FETCH (BODY (\"message\" \"rfc822\" NIL NIL NIL \"8bit\" 99 (NIL " + Literal("s)" + kForged) +
           " ((" + Literal("Name (x) " + kForged) + " NIL \"n\" \"x.org\")) NIL NIL NIL NIL NIL NIL NIL) "
           "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1) 3) ENVELOPE (\"d\" " + Literal("plain subject") +
           " ((" + Literal("Who") + " NIL \"w\" \"x.org\")) NIL NIL NIL NIL NIL NIL " + Literal("<id@x>") +
           ") UID 8)\r\n",
       [](const EnvelopeRecord& r, const wftest::LogRecorder&) {
         // UID is the last item of this response, so a right value shows that the BODY list and
         // the ENVELOPE before it both ended where they should.
         EXPECT_EQ(r.uid, 8u);
         ASSERT_TRUE(r.body_structure);
         EXPECT_EQ(Text(r.body_structure->size), "99");
         // Past the envelope with its literals (a ")" in each).
         EXPECT_EQ(Text(r.body_structure->lines), "3");
         const BodyStructureNode& inner = Child(*r.body_structure, 1);
         EXPECT_EQ(Text(inner.part_number), "1.1");  // the attached message at the root is part 1
         EXPECT_EQ(Text(inner.type), "text");
         EXPECT_EQ(Text(inner.lines), "1");
         // The response holds two envelopes. The record's subject has to come from the ENVELOPE
         // item, not from the attached message inside BODY, whose subject starts with "s)".
         EXPECT_EQ(Text(r.subject), "plain subject");
         ASSERT_TRUE(r.from);
         EXPECT_EQ(Text(r.from->personal_name), "Who");
         EXPECT_EQ(Text(r.from->mailbox_name), "w");
         EXPECT_EQ(Text(r.message_id), "<id@x>");
       }},
      {"a literal whose bytes span lines, closing parentheses among them",
       "* 5 FETCH (BODYSTRUCTURE (\"text\" \"plain\" (\"name\" " + Literal("a\r\n))\r\n" + kForged + ")") +
           ") NIL NIL \"7bit\" 12 2 NIL NIL NIL NIL) UID 9)\r\n",
       [](const EnvelopeRecord& r, const wftest::LogRecorder&) {
         EXPECT_EQ(r.uid, 9u);
         ASSERT_TRUE(r.body_structure);
         ASSERT_TRUE(r.body_structure->parameters);
         // The value is compared whole, with its line ends and parentheses. The second line of the
         // literal is "))", which would close the list early if lines were split before the
         // literal was counted off.
         EXPECT_EQ(Text(r.body_structure->parameters->value), "a\r\n))\r\n" + kForged + ")");
         EXPECT_EQ(Text(r.body_structure->encoding), "7bit");
         EXPECT_EQ(Text(r.body_structure->lines), "2");
       }},
      {"several literals in one list: quotes, backslashes, a NUL, an empty one",
       "* 6 FETCH (BODYSTRUCTURE (\"text\" \"plain\" (\"name\" " + Literal(std::string("q\"\\x\0y", 6)) + " " +
           Literal("") + " " + Literal("v" + kForged) + ") NIL NIL " + Literal("base64") +
           " 7 1 (\"attachment\" (\"filename\" " + Literal("f (1).txt") + ")) NIL NIL) UID 10)\r\n",
       [](const EnvelopeRecord& r, const wftest::LogRecorder&) {
         EXPECT_EQ(r.uid, 10u);
         ASSERT_TRUE(r.body_structure);
         const BodyStructureNode& part = *r.body_structure;
         ASSERT_TRUE(part.parameters);
         EXPECT_EQ(Text(part.parameters->attribute), "name");
         EXPECT_EQ(Text(part.parameters->value), "q\"\\x y");  // the NUL a space
         ASSERT_TRUE(part.parameters->next);
         // Parameters are read in pairs, so the four strings of the list make two entries: "name"
         // with the quoted text, then the empty literal with the forged one. The empty literal
         // must hold its place as an attribute, or the pairs would shift.
         EXPECT_EQ(Text(part.parameters->next->attribute), "");
         EXPECT_EQ(Text(part.parameters->next->value), "v" + kForged);
         EXPECT_EQ(Text(part.encoding), "base64");
         EXPECT_EQ(Text(part.size), "7");
         EXPECT_EQ(Text(part.disposition), "attachment");
         ASSERT_TRUE(part.disposition_parameters);
         EXPECT_EQ(Text(part.disposition_parameters->value), "f (1).txt");
       }},
      {"a literal at the nesting bound",
       "* 7 FETCH (BODY " + std::string(wfimap::kMaxTokenDepth, '(') + Literal("deep" + kForged) +
           std::string(wfimap::kMaxTokenDepth, ')') + " UID 11)\r\n",
       [](const EnvelopeRecord& r, const wftest::LogRecorder& log) {
         EXPECT_EQ(r.uid, 11u);
         // Exactly kMaxTokenDepth open parentheses are still accepted; the next row has one more
         // and is refused.
         EXPECT_TRUE(r.body_structure);
         EXPECT_FALSE(log.Contains("Response nested too deeply."));
       }},
      {"a literal one level beyond the nesting bound: refused, still read",
       "* 8 FETCH (UID 12 BODY " + std::string(wfimap::kMaxTokenDepth + 1, '(') + Literal("deep" + kForged) +
           std::string(wfimap::kMaxTokenDepth + 1, ')') + " BODY[] " + Literal("after" + kForged) + ")\r\n",
       [](const EnvelopeRecord& r, const wftest::LogRecorder& log) {
         // UID stands before the list that is refused, and what was read before the refusal stays
         // in the record.
         EXPECT_EQ(r.uid, 12u);
         EXPECT_FALSE(r.body_structure);
         EXPECT_TRUE(log.Contains("Response nested too deeply."));
         // The rest of the line is passed over as after any refused list;
         // the literal that ends it is read and dropped.
         EXPECT_FALSE(r.section_content);
       }},
      {"literals after malformed items: a NIL inside an address list, a literal where digits belong",
       "* 9 FETCH (ENVELOPE (\"d\" \"s\" ((NIL NIL \"a\" \"b\") NIL (NIL NIL \"c\" " + Literal("d)" + kForged) +
           ")) NIL NIL NIL NIL NIL NIL) UID " + Literal("13" + kForged) + " RFC822.SIZE " +
           Literal("9" + kForged) + " BODY[TEXT] " + Literal("text" + kForged) + ")\r\n",
       [](const EnvelopeRecord& r, const wftest::LogRecorder&) {
         EXPECT_EQ(Text(r.subject), "s");
         ASSERT_TRUE(r.from);
         // The NIL between the two addresses must not cost the first one, which stays at the head
         // of the list.
         EXPECT_EQ(Text(r.from->mailbox_name), "a");
         // The literals given for UID and RFC822.SIZE are no plain numbers, and the check leaves
         // both fields open. What counts is that BODY[TEXT] after them is found, which needs each
         // literal to be consumed to its last byte.
         EXPECT_EQ(Text(r.section), "TEXT");
         EXPECT_EQ(Text(r.section_content), "text" + kForged);
       }},
  };
  return rows;
}

// Nothing of what the literals hold came as a response.
void ExpectNoForgedResponse(const wftest::EventRecorder& events) {
  // Each list matches a kind of line in kForged. The check holds only while the responses under
  // test contain no such lines of their own, and it needs the recorder cleared between rows.
  EXPECT_TRUE(events.events(kImapEventExists).empty());
  EXPECT_TRUE(events.events(kImapEventRecent).empty());
  EXPECT_TRUE(events.events(kImapEventUntaggedOk).empty());
  EXPECT_TRUE(events.events(kImapEventAlert).empty());
}

class ListLiteralTest : public EngineTest {};

TEST_F(ListLiteralTest, FromMemory) {
  const std::vector<ListLiteralRow>& rows = Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name);
    // The recorders are shared by all rows. Without clearing, the nesting message logged for one
    // row could fail or satisfy the check of another.
    events_.Clear();
    log_.Clear();
    const std::string stream = rows[i].response + kCompletion + "\r\n";
    wfimap::MemorySource source(stream.data(), stream.size(), client_);
    char completion[wfimap::kCompletionLineSize + 1];
    ASSERT_EQ(wfimap::WaitForCompletion(client_, &source, 100, completion), kImapOk);
    EXPECT_STREQ(completion, kCompletion);
    EXPECT_EQ(wfimap::CheckCompletion(client_, completion), kImapOk);
    // Nothing may be left over: the real completion is the last line of the stream, so unread
    // bytes would mean that the wait ended on an earlier line.
    EXPECT_EQ(source.unread(), 0u);
    ExpectNoForgedResponse(events_);
    ASSERT_TRUE(client_->current_record);
    rows[i].check(*client_->current_record, log_);
  }
}

TEST_F(ListLiteralTest, AListBeyondItsBoundIsRefusedAfterItsLiteralsAreRead) {
  // This literal alone is as long as the bound, so together with the "text" before it the list is
  // over. The forged literal comes after that point and must still be read by its count.
  const std::string big(wfimap::kMaxListTextLength, 'x');
  const std::string stream = "* 2 FETCH (UID 5 BODY (\"text\" " + Literal(big) + " " + Literal(kForged) +
                             ") FLAGS (\\Seen))\r\n" + kCompletion + "\r\n";
  wfimap::MemorySource source(stream.data(), stream.size(), client_);
  char completion[wfimap::kCompletionLineSize + 1];
  ASSERT_EQ(wfimap::WaitForCompletion(client_, &source, 100, completion), kImapOk);
  EXPECT_STREQ(completion, kCompletion);
  ExpectNoForgedResponse(events_);
  EXPECT_TRUE(log_.Contains(wfimap::kListTooLongMessage));
  ASSERT_TRUE(client_->current_record);
  EXPECT_EQ(client_->current_record->uid, 5u);
  // The refused list leaves no structure, but UID before it and FLAGS after it are both kept.
  // After the nesting refusal in the rows above, the BODY[] that follows is not stored.
  EXPECT_FALSE(client_->current_record->body_structure);
  EXPECT_EQ(client_->current_record->flags, kFlagSeen);  // the stream stayed in step
}

TEST_F(ListLiteralTest, FromTheScriptedServerInPieces) {
  // The monitor reads through the same reader as the commands, so a pass of it could take lines
  // that the wait below has to see.
  WithoutMonitor();
  const std::vector<ListLiteralRow>& rows = Rows();
  std::string script;
  // All rows form one stream with a single completion, so a literal miscounted in one row would
  // also upset the rows after it.
  for (const ListLiteralRow& row : rows) script += row.response;
  script += std::string(kCompletion) + "\r\n";
  // Pieces that fall inside announcements, literals and lines alike.
  std::vector<std::string> pieces;
  // With 29 bytes to a piece, even the 31-byte subject of the first row cannot arrive in one. The
  // last piece is whatever remains, as substr stops at the end.
  for (size_t at = 0; at < script.size(); at += 29) pieces.push_back(script.substr(at, 29));
  FakeImapServer server;
  server.Send("* OK\r\n").SendPieces(pieces, 1).HoldSilent();
  ConnectTo(server);
  std::vector<std::string> numbers;
  // Each response replaces the client's current record, so the callback is what shows that every
  // row arrived. It cannot capture; the vector travels as the user value and must outlive the
  // wait.
  ImapSetFetchCallback(
      client_,
      [](uint32_t number, EnvelopeRecord*, uint32_t, intptr_t user) {
        reinterpret_cast<std::vector<std::string>*>(user)->push_back(std::to_string(number));
        return 0;
      },
      reinterpret_cast<intptr_t>(&numbers));
  char completion[wfimap::kCompletionLineSize + 1];
  ASSERT_EQ(wfimap::WaitForCompletion(client_, &client_->reader, 100, completion), kImapOk);
  EXPECT_STREQ(completion, kCompletion);
  EXPECT_EQ(wfimap::CheckCompletion(client_, completion), kImapOk);
  ExpectNoForgedResponse(events_);
  // The refused and the malformed responses are reported too. There is no 2 because that number is
  // used only by the test of the over-long list.
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "3", "4", "5", "6", "7", "8", "9"}));
  // The last response's record is the client's.
  ASSERT_TRUE(client_->current_record);
  // The log here holds the lines of every row. The last row's check does not look at it; one that
  // did could meet messages logged for earlier rows.
  rows.back().check(*client_->current_record, log_);
  EXPECT_EQ(client_->reader.buffered_length(), 0u);
}

}  // namespace
