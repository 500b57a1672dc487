// The header walk and the recognised fields: message-level values,
// addresses, recipient lists and the content fields.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "mime/header_block.h"
#include "mime/mime_entity.h"
#include "mime/mime_parser.h"
#include "platform/codepage.h"
#include "support/guard_page.h"
#include "support/mime_test.h"

namespace wfmime_test {
using wftest::GuardedBytes;
namespace {

using wfmime::MimeEntity;
using wfmime::MimeParser;

// Message-level values land on the parser and content fields on the entity, so a test needs both
// after a parse. Parse returns the pair on the heap, and references taken into either stay good as
// long as the unique_ptr is held.
struct Parsed {
  std::unique_ptr<MimeParser> parser = std::make_unique<MimeParser>();
  MimeEntity entity;
};

// The block is handed over without a terminator after it (it is the
// header length that bounds the walk), and against a guard page.
std::unique_ptr<Parsed> Parse(const std::string& block, bool is_root = true) {
  auto parsed = std::make_unique<Parsed>();
  // The input lives until Parse returns, while the tests read the results after that. Every text
  // they look at must therefore be a copy held by the parser or the entity, not a pointer into the
  // block.
  GuardedBytes bytes(block);
  wfmime::ParseHeaderBlock(*parsed->parser, parsed->entity, bytes.data(), bytes.size(), is_root);
  return parsed;
}

// A field for the table: null shows as "<null>".
std::string Show(const wfbase::ByteText& s) { return s ? std::string(s.get()) : "<null>"; }

// One block and one value to check in it. A block that yields several values appears in several
// rows, so a failure names the single value that is off.
struct FieldRow {
  // A std::string, because two rows carry a NUL inside the block and give their length by hand:
  // "Subject: a\0b" is 9 + 3 = 12 bytes. A plain C string would end at that NUL and the rest would
  // not reach the parser.
  std::string block;
  // Must be one of the names FieldOf compares against. It is a lookup key for the test and need
  // not match the header name: "X-Priority" is read back as "priority".
  const char* field;  // which value the row checks
  std::string expected;
};

// Maps a row's field name to the stored text. The first eight names are read from the parser, the
// other ten from the entity. A new field needs a line here before a row can use it.
std::string FieldOf(const Parsed& p, const std::string& field) {
  const MimeParser& m = *p.parser;
  const MimeEntity& e = p.entity;
  if (field == "message_id") return Show(m.message_id);
  if (field == "date") return Show(m.date);
  if (field == "from_name") return Show(m.from_name);
  if (field == "from_address") return Show(m.from_address);
  if (field == "reply_to_name") return Show(m.reply_to_name);
  if (field == "reply_to_address") return Show(m.reply_to_address);
  if (field == "subject") return Show(m.subject);
  if (field == "priority") return Show(m.priority);
  if (field == "content_type") return Show(e.content_type);
  if (field == "subtype") return Show(e.subtype);
  if (field == "charset") return Show(e.charset);
  if (field == "name") return Show(e.name);
  if (field == "boundary") return Show(e.boundary);
  if (field == "encoding") return Show(e.encoding);
  if (field == "description") return Show(e.description);
  if (field == "content_id") return Show(e.content_id);
  if (field == "disposition") return Show(e.disposition);
  if (field == "filename") return Show(e.filename);
  // A mistyped name in a row gives a text that matches no expected value, so the row fails and
  // shows the name. Returning "<null>" here would let rows that expect a missing value pass
  // unnoticed.
  return "<unknown field " + field + ">";
}

// "<null>" and "" are different results. "<null>" means that no text was stored, as for "Subject
// no colon". "" means that the field was stored and nothing was left of it: "Message-ID: <" loses
// its bracket and keeps an empty id. Texts are compared up to their first NUL, because Show builds
// its string from a C string; name*0*=utf-8''x%00y is thus expected as "x".
const FieldRow kFieldRows[] = {
    // Ids lose their brackets; without '<' the value is kept whole.
    {"Message-ID: <abc@example.com>", "message_id", "abc@example.com"},
    {"Message-Id: abc", "message_id", "abc"},
    {"Message-ID: <", "message_id", ""},
    {"Message-ID: <x>y", "message_id", "x>"},   // the last character goes, whatever it is
    {"Message-ID: <x> ", "message_id", "x"},    // ... once the trailing blanks are off
    {"Message-ID: <x@y> \t ", "message_id", "x@y"},
    {"Message-ID: x@y  ", "message_id", "x@y"},
    {"Message-ID: <  ", "message_id", ""},
    {"Content-ID: <part1@example.com>", "content_id", "part1@example.com"},
    {"Content-ID: <part1@example.com>\t", "content_id", "part1@example.com"},
    {"Date:   Mon, 1 Jan 2024 10:00:00 +0000", "date", "Mon, 1 Jan 2024 10:00:00 +0000"},
    {"X-Priority: 3 (Normal)", "priority", "3 (Normal)"},
    // Subject: unfolded, then line breaks and encoded words.
    {"Subject: =?iso-8859-1?Q?Caf=E9_au_lait?=", "subject", "Caf\xE9 au lait"},
    {"Subject: Hello\r\n World", "subject", "HelloWorld"},
    {"Subject: first\r\nSubject: second", "subject", "second"},
    {"Subject:: colons and spaces skipped", "subject", "colons and spaces skipped"},
    {"Subject:\tTab kept", "subject", "\tTab kept"},
    {"subject: lower-case name", "subject", "lower-case name"},
    {"Subject : space before colon", "subject", "<null>"},
    {"Subject no colon", "subject", "<null>"},
    {"X-Other: x\r\nSubject: s", "subject", "s"},
    {"Subject: ab", "subject", "ab"},
    {"To: a\r\nSubject: x", "subject", "x"},   // a final line of one to four characters is handled
    {"Subject: =?utf-8?B?SGVsbG8=?= =?utf-8?B?V29ybGQ=?=", "subject", "Hello World"},
    // From and Reply-To.
    {"From: \"Doe, John\" <john@example.com>", "from_name", "Doe, John"},
    {"From: \"Doe, John\" <john@example.com>", "from_address", "john@example.com"},
    {"From: john@example.com", "from_address", "john@example.com"},
    {"From: john@example.com", "from_name", "<null>"},
    {"From: John<j@example.com>", "from_name", "John"},   // a name against the '<' keeps its last letter
    {"From: <j@example.com>", "from_address", "j@example.com"},
    {"From: <j@example.com>", "from_name", "<null>"},
    {"From: Name <unterminated@example.com", "from_address", "unterminated@example.com"},
    {"From: Name <>", "from_address", ""},
    {"From: =?iso-8859-1?Q?Andr=E9?= <a@example.com>", "from_name", "Andr\xE9"},
    {"From: Folded\r\n Name <f@example.com>", "from_name", "FoldedName"},
    {"From: First <1@x>\r\nFrom: 2@x", "from_name", "First"},   // a bare address keeps the earlier name
    {"From: First <1@x>\r\nFrom: 2@x", "from_address", "2@x"},
    // Comments: not part of the address; the name when there is no other.
    {"From: ann@example.org (Ann Example)", "from_address", "ann@example.org"},
    {"From: ann@example.org (Ann Example)", "from_name", "Ann Example"},
    {"From: ann@example.org (Ann (the first) \\) Example)", "from_name", "Ann (the first) ) Example"},
    {"From: (Ann) ann@example.org (Example)", "from_name", "Ann Example"},
    {"From: ann@example.org ()", "from_name", "<null>"},
    {"From: ann@example.org (Ann", "from_address", "ann@example.org"},   // an open comment runs to the end
    {"From: ann@example.org (Ann", "from_name", "Ann"},
    {"From: Ann <ann@example.org (work)>", "from_address", "ann@example.org"},
    {"From: Ann <ann@example.org (work)>", "from_name", "Ann"},
    {"From: <(work) ann@example.org>", "from_address", "ann@example.org"},
    {"From: <ann@example.org> (Ann)", "from_address", "ann@example.org"},
    {"From: <ann@example.org> (Ann)", "from_name", "Ann"},
    {"From: First <1@x>\r\nFrom: 2@x (Second)", "from_name", "Second"},
    {"From: \"a(b)\"@example.org", "from_address", "a(b)\"@example.org"},   // no comment in quotes
    {"From: a@x (=?iso-8859-1?Q?Andr=E9?=)", "from_name", "Andr\xE9"},
    {"Reply-To: r@example.com (Replies)", "reply_to_name", "Replies"},
    {"Reply-To: r@example.com (Replies)", "reply_to_address", "r@example.com"},
    {"Reply-To: Replies <r@example.com>", "reply_to_name", "Replies"},
    {"Reply-To: Replies <r@example.com>", "reply_to_address", "r@example.com"},
    // Content-Type.
    {"Content-Type: text/plain; charset=\"us-ascii\"", "content_type", "text"},
    {"Content-Type: text/plain; charset=\"us-ascii\"", "subtype", "plain"},
    {"Content-Type: text/plain; charset=\"us-ascii\"", "charset", "us-ascii"},
    {"Content-Type: text/plain; charset=us-ascii; format=flowed", "charset", "us-ascii; format=flowed"},
    {"Content-Type: text/plain; charset=us-ascii;", "charset", "us-ascii"},
    {"Content-Type: Text/HTML", "content_type", "Text"},
    {"Content-Type: Text/HTML", "subtype", "HTML"},
    {"Content-Type: text", "subtype", "<null>"},
    {"Content-Type: text/plain\r\nContent-Type: image", "subtype", "<null>"},
    {"Content-Type: multipart/mixed; boundary=\"=_abc\"", "boundary", "=_abc"},
    {"Content-Type: multipart/mixed; boundary=abc;x=y z", "boundary", "abc;x=y"},
    {"Content-Type: multipart/mixed;\r\n\tboundary=\"XYZ\"", "boundary", "XYZ"},
    {"Content-Type: multipart/mixed; BOUNDARY = \"spaced\"", "boundary", "spaced"},
    {"Content-Type: multipart/mixed; boundary=\"=?utf-8?Q?x?=\"", "boundary", "=?utf-8?Q?x?="},  // never decoded
    {"Content-Type: multipart/mixed; boundary=\"unterminated", "boundary", "unterminated"},
    {"Content-Type: application/pdf; name=\"report.pdf\"", "name", "report.pdf"},
    {"Content-Type: application/pdf; NAME=report.pdf; x=1", "name", "report.pdf; x=1"},
    {"Content-Type: image/png; filename=\"pic.png\"", "name", "pic.png"},   // "name=" inside "filename="
    {"Content-Type: application/x; name=", "name", "<null>"},
    {"Content-Type: application/pdf; name=\"=?utf-8?B?SGk=?=.pdf\"", "name", "Hi.pdf"},
    // Extended parameters: escapes decoded to bytes, the charset not used.
    {"Content-Type: text/plain; name*=iso-8859-1''Fr%F6sche.txt", "name", "Fr\xF6sche.txt"},
    {"Content-Type: text/plain; name*=\"iso-8859-1''Fr%F6sche.txt\"", "name", "Fr\xF6sche.txt"},
    {"Content-Type: text/plain; name*=''a%2", "name", "a%2"},   // not an escape: kept
    {"Content-Type: text/plain; name*=%41b", "name", "Ab"},      // no charset part
    {"Content-Type: text/plain; name*0=\"a b\";\r\n name*1*=%63; name*2=d", "name", "a bcd"},
    {"Content-Type: text/plain; name*1=b; name*0=a; name*3=d", "name", "ab"},   // in order, to the first gap
    {"Content-Type: text/plain; name*1=b", "name", "<null>"},
    {"Content-Type: text/plain; name*0*=utf-8''x%00y", "name", "x"},
    {"Content-Type: text/plain; xname*=utf-8''x", "name", "<null>"},
    {"Content-Type: text/plain; name=plain.txt; x*=1", "name", "plain.txt; x*=1"},
    {"Content-Type: multipart/mixed;\r\n\tboundary*=\"us-ascii''Ee%3DQf\"", "boundary", "Ee=Qf"},
    {"Content-Type: multipart/mixed; boundary*0=\"ab\"; boundary*1=\"cd\"", "boundary", "abcd"},
    {"Content-Disposition: attachment; filename*=UTF-8''%E2%9C%93.pdf", "filename", "\xE2\x9C\x93.pdf"},
    {"Content-Disposition: attachment;\r\n\tfilename*0*=utf-8''%E3%81%8B;\r\n\tfilename*1*=%E3%81%8D.txt",
     "filename", "\xE3\x81\x8B\xE3\x81\x8D.txt"},
    {"Content-Disposition: attachment; filename*=utf-8''C%3A%5Cdir%5Cf.txt", "filename", "f.txt"},
    {"Content-Disposition: attachment; filename=\"plain.txt\"; filename*=utf-8''ext.txt", "filename", "plain.txt"},
    {"Content-Disposition: attachment; filename*=utf-8''", "filename", ""},
    // The other content fields.
    {"Content-Transfer-Encoding: base64 ", "encoding", "base64 "},
    {"Content-Description: \"A file\"", "description", "A file"},
    {"Content-Description: =?iso-8859-1?Q?R=E9sum=E9?=", "description", "R\xE9sum\xE9"},
    {"Content-Disposition: attachment", "disposition", "attachment"},
    {"Content-Disposition: attachment; filename=\"C:\\dir\\file.txt\"", "filename", "file.txt"},
    {"Content-Disposition: attachment; filename=\"C:\\dir\\file.txt\"", "disposition", "attachment"},
    {"Content-Disposition: inline; filename= pic.png", "filename", "pic.png"},
    {"Content-Disposition: inline; filename=\"=?utf-8?Q?r=C3=A9sum=C3=A9.txt?=\"", "filename", "r\xC3\xA9sum\xC3\xA9.txt"},
    {"Disposition: attachment; filename=a.txt", "filename", "a.txt"},
    {"Content-Disposition: attachment; filename=\"..\\..\\evil.exe\"", "filename", "evil.exe"},
    // Folding and line ends.
    {"Content-Type: text/plain;\r\n charset=latin1\r\nX-A: b", "charset", "latin1"},
    {"X-A: 1\r\n\r\nSubject: after an empty line", "subject", "after an empty line"},
    {"Subject: ends with a line break\r\n", "subject", "ends with a line break"},
    {"\r\nSubject: s", "subject", "s"},
    {std::string("Subject: a\0b", 12), "subject", "a"},   // an inner NUL ends the line's text
    {std::string("X-A: \0\r\nSubject: z", 18), "subject", "z"},
};

TEST(HeaderBlock, FieldTable) {
  for (size_t i = 0; i < sizeof kFieldRows / sizeof kFieldRows[0]; ++i) {
    // A new parser and entity for each row, so no value carries over from the row before. Rows
    // about repeated headers, such as two Subject lines, hold both in one block for that reason.
    std::unique_ptr<Parsed> parsed = Parse(kFieldRows[i].block);
    EXPECT_PRED_FORMAT2(BytesEqual, FieldOf(*parsed, kFieldRows[i].field), kFieldRows[i].expected)
        << "row " << i << ": " << Printable(kFieldRows[i].block);
  }
}

// What one entry of the recipient list must hold. A null name and an empty name are told apart:
// "To: a@x" stores no name, while "To: <only@x>" stores an empty one.
struct RecipientExpectation {
  const char* name;  // null: no name
  const char* address;
  // 1 for To, 2 for Cc and 3 for Bcc, whatever the case of the header name: "CC:" and "cc:" both
  // give 2.
  int32_t type;
};

// Returns void because the ASSERT macros leave the function with a plain return. Such a failure
// ends this helper alone; the calling loop goes on with the next row, which is why the row number
// is passed in for the messages.
void ExpectRecipients(const MimeParser& parser, const std::vector<RecipientExpectation>& expected,
                      size_t row) {
  // Checked before the loop, which runs over the expected entries and would otherwise ask the list
  // for entries it does not have.
  ASSERT_EQ(parser.recipient_count, static_cast<int32_t>(expected.size())) << "row " << row;
  // The parser keeps a count beside the list itself, and the two must agree after each header that
  // appends to them.
  ASSERT_EQ(parser.recipients.Count(), parser.recipient_count) << "row " << row;
  for (size_t k = 0; k < expected.size(); ++k) {
    const wfmime::MimeRecipient* r = parser.recipients.Get(static_cast<int32_t>(k));
    ASSERT_NE(r, nullptr) << "row " << row << " recipient " << k;
    // The null case needs its own branch: comparing a std::string with a null char pointer is
    // undefined behaviour, so it cannot go through the EXPECT_EQ below.
    if (expected[k].name == nullptr) {
      EXPECT_FALSE(r->name) << "row " << row << " recipient " << k << ": " << Show(r->name);
    } else {
      EXPECT_EQ(Show(r->name), expected[k].name) << "row " << row << " recipient " << k;
    }
    // An expected "" means a stored but empty address, as for the middle entry of "a@x,,b@x". A
    // missing address would show as "<null>" and fail.
    EXPECT_EQ(Show(r->address), expected[k].address) << "row " << row << " recipient " << k;
    EXPECT_EQ(r->type, expected[k].type) << "row " << row << " recipient " << k;
  }
}

TEST(HeaderBlock, RecipientTable) {
  struct Row {
    std::string block;
    std::vector<RecipientExpectation> recipients;
  };
  const Row rows[] = {
      {"To: \"Smith, Bob\" <bob@example.com>, carol@example.org",
       {{"Smith, Bob", "bob@example.com", 1}, {nullptr, "carol@example.org", 1}}},
      {"To: a@x\r\nTo: b@x", {{nullptr, "a@x", 1}, {nullptr, "b@x", 1}}},   // two headers append
      {"CC: c@x\r\nBCC: d@x\r\ncc: e@x", {{nullptr, "c@x", 2}, {nullptr, "d@x", 3}, {nullptr, "e@x", 2}}},
      {"To: ", {}},
      {"To: single@x", {{nullptr, "single@x", 1}}},
      {"To: a@x,", {{nullptr, "a@x", 1}}},
      {"To: a@x,,b@x", {{nullptr, "a@x", 1}, {nullptr, "", 1}, {nullptr, "b@x", 1}}},
      {"To: <only@x>", {{"", "only@x", 1}}},   // the name is at least one character: the '<'
      {"To: =?iso-8859-1?Q?Andr=E9?= <a@x>, =?utf-8?B?Qm9i?= <b@x>",
       {{"Andr\xE9", "a@x", 1}, {"Bob", "b@x", 1}}},
      {"To: one@x,\r\n two@x", {{nullptr, "one@x", 1}, {nullptr, "two@x", 1}}},
      {"To: \"Quote, unclosed <q@x>, r@x", {{"Quote, unclosed", "q@x", 1}}},   // an open quote runs to the end
      {"To: x", {{nullptr, "x", 1}}},
      {"To: Name <unterminated", {{"Name", "unterminated", 1}}},
      // Comments: out of the address, the name when there is no other; a
      // comma in a comment does not split.
      {"To: ann@example.org (Ann Example), bob@example.org",
       {{"Ann Example", "ann@example.org", 1}, {nullptr, "bob@example.org", 1}}},
      {"Cc: ann@example.org (Example, Ann), <bob@example.org (Bob)>, Cy <cy@x (work)>",
       {{"Example, Ann", "ann@example.org", 2}, {"Bob", "bob@example.org", 2}, {"Cy", "cy@x", 2}}},
      // Groups: the name, ':' and ';' are no addresses; the members are.
      {"To: undisclosed-recipients:;", {}},
      {"To: undisclosed-recipients: ;", {}},
      {"To: unlisted-recipients:; (no To-header on input)", {}},
      {"To: Empty: (nobody);", {}},
      {"Cc: Team: a@x.org, Bob <b@y.org>;", {{nullptr, "a@x.org", 2}, {"Bob", "b@y.org", 2}}},
      {"To: Team: a@x.org;, c@z.org, Other:;", {{nullptr, "a@x.org", 1}, {nullptr, "c@z.org", 1}}},
      {"Bcc: first@x, Team: a@x.org,, b@y.org; last@x",
       {{nullptr, "first@x", 3}, {nullptr, "a@x.org", 3}, {nullptr, "b@y.org", 3}, {nullptr, "last@x", 3}}},
      {"To: \"Team: x\" <a@x>;", {{"Team: x", "a@x", 1}}},    // a colon in quotes names no group
      {"To: Re: Bob <b@x>", {{"Re: Bob", "b@x", 1}}},            // nor one that no ';' closes
      {"To: <a@x:y>; b@x", {{"", "a@x:y", 1}}},                  // nor one in brackets
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    std::unique_ptr<Parsed> parsed = Parse(rows[i].block);
    ExpectRecipients(*parsed->parser, rows[i].recipients, i);
  }
}

// The same block is parsed twice with nothing but the root flag changed, so a difference in the
// results can come from that flag alone.
TEST(HeaderBlock, MessageLevelFieldsOnlyForTheRoot) {
  const std::string block =
      "From: a@x\r\nTo: b@x\r\nSubject: nested\r\nDate: d\r\nMessage-ID: <m>\r\n"
      "Reply-To: r@x\r\nX-Priority: 1\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-ID: <c>";
  std::unique_ptr<Parsed> nested = Parse(block, false);
  const MimeParser& p = *nested->parser;
  // These look for texts that were not stored at all; an empty text would count as true and fail
  // here.
  EXPECT_FALSE(p.from_address);
  EXPECT_FALSE(p.subject);
  EXPECT_FALSE(p.date);
  EXPECT_FALSE(p.message_id);
  EXPECT_FALSE(p.reply_to_address);
  EXPECT_FALSE(p.priority);
  EXPECT_EQ(p.recipient_count, 0);
  // The content fields belong to the entity and are filled for a nested part too, since each part
  // describes its own content.
  EXPECT_EQ(Show(nested->entity.content_type), "text");
  EXPECT_EQ(Show(nested->entity.charset), "utf-8");
  EXPECT_EQ(Show(nested->entity.content_id), "c");

  // The counterpart to the nulls above: it shows that the block does hold a readable Subject and
  // one recipient, so the nested parse left them out because of the flag and not because the lines
  // were malformed.
  std::unique_ptr<Parsed> root = Parse(block, true);
  EXPECT_EQ(Show(root->parser->subject), "nested");
  EXPECT_EQ(root->parser->recipient_count, 1);
}

// The cleaners shorten stored texts in place; each stored text's length
// must then be where its terminator stands.
bool LengthFollowsTerminator(const wfbase::ByteText& s) {
  // A null text passes, as a recipient without a name is legitimate; callers that need a text must
  // check for it themselves. For the file name below, cut from C:\dir\'f.txt' to f.txt, length()
  // must say 5, not the length before the cut.
  return !s || s.length() == std::strlen(s.get());
}

// Most of the headers give the cleaners something to remove: quotes, blanks inside and outside the
// brackets, folds, encoded words, a directory path. Each such step moves the terminator, and a
// length left at its old value would show up here.
TEST(HeaderBlock, CleanedTextsKeepTheirLengthInStep) {
  const std::string block =
      "From: \"Ann Example\" <ann@example.com>\r\n"
      "Reply-To:  \"Rae\"  <  rae@example.com  >\r\n"
      "To: \"Bob\" <bob@example.com>, \r\n cy@example.com,\r\n"
      "CC: =?us?Q?Dee_D?= <dee@example.com>\r\n"
      "Subject: \r\n =?utf-8?B?SGVsbG8gV29ybGQ=?= \r\n"
      "Content-Type: text/plain; name=\"=?us?Q?a_b?=\"; charset=\"utf-8\";\r\n"
      "Content-Description:  \"=?us?Q?desc?=\" \r\n"
      "Content-Disposition: attachment; filename=\"C:\\dir\\'f.txt'\"";
  std::unique_ptr<Parsed> parsed = Parse(block);
  const MimeParser& p = *parsed->parser;
  const MimeEntity& e = parsed->entity;
  // The position in this array is the number printed on failure: 0 to 4 are the parser's texts, 5
  // to 11 the entity's.
  const wfbase::ByteText* texts[] = {&p.from_name,   &p.from_address,  &p.reply_to_name,
                                     &p.reply_to_address, &p.subject, &e.name,
                                     &e.charset,     &e.description,   &e.filename,
                                     &e.disposition, &e.content_type,  &e.subtype};
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    // Needed beside the length check, which accepts null: a field that was not parsed at all would
    // otherwise pass.
    EXPECT_TRUE(*texts[i]) << "text " << i;
    EXPECT_TRUE(LengthFollowsTerminator(*texts[i])) << "text " << i << ": " << Show(*texts[i]);
  }
  // Bob and cy from To, whose trailing comma adds no entry, and Dee from CC. The assertion also
  // keeps the loop below from running over a list of another size.
  ASSERT_EQ(p.recipient_count, 3);
  for (int32_t i = 0; i < p.recipient_count; ++i) {
    EXPECT_TRUE(LengthFollowsTerminator(p.recipients.Get(i)->name)) << "recipient " << i;
    EXPECT_TRUE(LengthFollowsTerminator(p.recipients.Get(i)->address)) << "recipient " << i;
  }
  // The fold before the encoded word goes together with its blank, but the blank after the word
  // stands before the line break and stays, hence the space at the end.
  EXPECT_EQ(Show(p.subject), "Hello World ");
  // Two cuts in a row: the directories up to the last backslash go, then the single quotes around
  // the name.
  EXPECT_EQ(Show(e.filename), "f.txt");
}

// Guards the end of the walk, where the last line has no line break to stop at. The first loop
// ends in lines of 4 ("To:v") to 14 characters, the second in leftovers of 0 to 5, so short
// endings are covered one length at a time.
TEST(HeaderBlock, EveryLineLengthAtTheEndIsHandled) {
  // The last line, without a line break, from one to many characters.
  for (size_t n = 1; n < 12; ++n) {
    // A run of one letter holds nothing that cleaning would remove, so it must come back whole;
    // one character lost or added at the end changes the text.
    std::string value(n, 'v');
    std::unique_ptr<Parsed> parsed = Parse("X-First: 1\r\nTo:" + value);
    ASSERT_EQ(parsed->parser->recipient_count, 1) << n;
    EXPECT_EQ(Show(parsed->parser->recipients.Get(0)->address), value) << n;
  }
  // The leftover has no colon and is no header. It must neither be joined to the Subject before it
  // nor replace it. With n = 0 the block ends right at the line break.
  for (size_t n = 0; n < 6; ++n) {
    std::unique_ptr<Parsed> parsed = Parse(std::string("Subject:x\r\n") + std::string(n, 'y'));
    EXPECT_EQ(Show(parsed->parser->subject), "x") << n;
  }
}

// Blocks without a single usable header, from zero bytes to bare colons. The main check is that
// the parse comes back without running past the guarded end; the missing subject shows in addition
// that nothing was made up from the breaks and colons.
TEST(HeaderBlock, ABlockOfNothingButFoldsAndBreaks) {
  const std::string rows[] = {"", "\r\n", "\r\n\r\n", " \r\n \r\n", "\r", "\n", ":", "::::", "\r\n\t\r\n\t"};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    std::unique_ptr<Parsed> parsed = Parse(rows[i]);
    EXPECT_FALSE(parsed->parser->subject) << "row " << i;
  }
}

// Each encoded word shrinks from 13 characters to 1 and the space after it stays, so a value of
// 42,000 characters becomes 6,000. This checks that a long value is neither cut off nor left
// partly decoded.
TEST(HeaderBlock, ALongHeaderWithManyEncodedWords) {
  std::string subject = "Subject: ";
  for (int i = 0; i < 3000; ++i) subject += "=?utf-8?Q?w?= ";
  std::unique_ptr<Parsed> parsed = Parse(subject);
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "w ";
  // The space after the last word is part of the expected text: the value is not trimmed at its
  // end, and all 6,000 characters must match.
  EXPECT_PRED_FORMAT2(BytesEqual, Show(parsed->parser->subject), expected.substr(0, expected.size() - 1) + " ");
}

// With a double-byte code page a 0x5C byte may be the trail byte of a
// character, not a backslash: the file name keeps it.
TEST(HeaderBlock, BackslashSearchStepsByCharacters) {
  // Code page 932 makes 0x95 a lead byte and the 0x5C after it its trail byte. With a single-byte
  // code page the same 0x5C is a real backslash, and the results expected below would not hold.
  if (platform::AnsiCodePage() != 932) GTEST_SKIP() << "needs code page 932";
  std::unique_ptr<Parsed> parsed =
      Parse("Content-Disposition: attachment; filename=\"\x95\x5C.txt\"");
  // A search by bytes would take the 0x5C for a path separator and leave ".txt".
  EXPECT_EQ(Show(parsed->entity.filename), "\x95\x5C.txt");
  // Nor is it a quoted pair in a comment or in an extended parameter.
  parsed = Parse("From: a@x (\x95\x5C)\r\nTo: b@x (\x95\x5C), c@x");
  // Read by bytes, the 0x5C would form a quoted pair with the ')' after it, and the comment would
  // not close there.
  EXPECT_EQ(Show(parsed->parser->from_name), "\x95\x5C");
  // The count matters as much as the names: a first comment left open would swallow the comma and
  // c@x with it, leaving one recipient.
  ASSERT_EQ(parsed->parser->recipient_count, 2);
  EXPECT_EQ(Show(parsed->parser->recipients.Get(0)->name), "\x95\x5C");
  // Here the 0x5C stands before the closing quote. Taken as an escape it would keep the first
  // piece open, and the second piece, ".txt", could not be joined to it.
  parsed = Parse("Content-Disposition: attachment; filename*0=\"\x95\x5C\"; filename*1=\".txt\"");
  EXPECT_EQ(Show(parsed->entity.filename), "\x95\x5C.txt");
}

// Unlike the walk, which takes a block in memory, the search for the header's end reads a file in
// chunks, so these tests need the fixture's files and its parsers with a chosen chunk size.
class FindHeaderEndTest : public MimeFileTest {};

TEST_F(FindHeaderEndTest, Table) {
  // The header length leaves the separator out and the body starts after it, so their difference
  // is the separator's length: 4 for an empty line, 5 for a line holding one space, 0 when there
  // is none.
  struct Row {
    std::string file;
    uint32_t header_length;
    uint32_t body_start;
  };
  // In the third row the line with one space ends at 9, yet the result is 13 and 17: a truly empty
  // line further on is preferred, and the one-space form counts when the file has no empty line.
  const Row rows[] = {
      {"A: b\r\n\r\nbody", 4, 8},
      {"A: b\r\n \r\nbody", 4, 9},
      {"A: b\r\n \r\nx: y\r\n\r\nbody", 13, 17},   // a blank line anywhere wins
      {"A: b\r\nC: d", 10, 10},                     // no separator: all header, no body
      {"", 0, 0},
      {"\r\n\r\n", 0, 4},
      {std::string(5000, 'h') + "\r\n\r\nb", 5000, 5004},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    // With 7-byte chunks the separator at offsets 4 to 7 of the first row does not fit into the
    // first 7 bytes, so a match across two reads is tested even on a tiny file.
    for (uint32_t chunk : {7u, 3584u}) {
      platform::File file = InputFile(rows[i].file);
      wfmime::HeaderEnd end;
      // 0 also for the rows without a separator: finding none is a normal result, reported through
      // the two offsets.
      EXPECT_EQ(wfmime::FindHeaderEnd(*MakeParser(chunk), file, end), 0u) << "row " << i;
      EXPECT_EQ(end.header_length, rows[i].header_length) << "row " << i << " chunk " << chunk;
      EXPECT_EQ(end.body_start, rows[i].body_start) << "row " << i << " chunk " << chunk;
    }
  }
  platform::File closed;
  wfmime::HeaderEnd end;
  // A file that cannot be read gives the platform's error code, which keeps it apart from a
  // readable file that merely has no empty line.
  EXPECT_EQ(wfmime::FindHeaderEnd(*MakeParser(), closed, end), platform::kErrorInvalidHandle);
}

}  // namespace
}  // namespace wfmime_test
