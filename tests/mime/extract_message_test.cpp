// ExtractMessage: the single-part and multipart paths, the names given to
// parts, the uuencoded blocks of a plain body, the recipients, and the
// record's life cycle (no temporary file outlives FreeExtractedMessage).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/decode_part.h"
#include "mime/extract_message.h"
#include "platform/mime_types.h"
#include "support/encoders.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::ExtractedMessage;
using wfmime::ExtractedPart;

// Fixture that keeps one extraction record at a time in message_ and uses the inherited dir_ as
// the directory for its files. A test fills the record through Extract or by calling the API
// itself, reads it through Parts, Text and Content, and either resets it between rows or leaves it
// to TearDown.
class ExtractMessageTest : public MimeFileTest {
 protected:
  // Starts from a fresh record on each call; assigning it destroys the one held before, so
  // pointers taken from an earlier Parts() are dead afterwards. The text goes in as a C string,
  // which means a zero byte inside it ends the message there, whatever the length of the
  // std::string.
  uint32_t Extract(const std::string& text) {
    message_ = wfmime::CreateExtractedMessage();
    ExtractedMessage* out = nullptr;
    uint32_t result = wfmime::ExtractMessage(message_.get(), text.c_str(), &out,
                                             dir_.path().c_str());
    // The out pointer is compared on success alone; it must be the caller's own record and not a
    // second one. After a failure nothing is asserted about it.
    if (result == 0) {
      EXPECT_EQ(out, message_.get());
    }
    return result;
  }

  // Flattens the linked list so that tests can index it. The pointers are borrowed from message_
  // and last until the record is reset, replaced or freed.
  std::vector<ExtractedPart*> Parts() const {
    std::vector<ExtractedPart*> parts;
    for (ExtractedPart* p = message_->parts.first(); p != nullptr; p = p->next) parts.push_back(p);
    return parts;
  }

  // The record is freed before the base class tears down, because its content files lie in the
  // directory the base provides. A test that ended with message_.reset() leaves a null pointer
  // here, and the free is skipped, since FreeExtractedMessage(nullptr) answers 6 and would fail
  // the check.
  void TearDown() override {
    if (message_) {
      EXPECT_EQ(wfmime::FreeExtractedMessage(std::move(message_)), 0u);
    }
    MimeFileTest::TearDown();
  }

  std::unique_ptr<ExtractedMessage> message_;
};

// Keeps an unset value apart from an empty one: a null text reads as "<null>", an empty one as "".
// The expected tables rely on that difference.
std::string Text(const wfbase::ByteText& s) { return s ? s.get() : "<null>"; }
std::string Content(const ExtractedPart* part) { return ReadFileBytes(part->content_path()); }

// The name the MIME database gives text/plain, as the platform answers.
std::string DatabaseName(const char* type, const char* subtype) {
  // The answer depends on the machine, so expected names are worked out at run time and not
  // written into the tables. If the database gives ".txt" for text/plain, the name is "plain.txt";
  // with no entry it is the fallback, whose spelling has to match the extractor's letter for
  // letter.
  std::string extension;
  if (!platform::ExtensionForMediaType(type, subtype, extension)) return "unkown.att";
  return subtype + extension;
}

// An array and not a pointer, so that sizeof can give its length. It ends with the blank line, and
// tests append parts delimited by "--XX" directly after it.
const char kMixedHead[] =
    "From: \"Ann\" <ann@example.com>\r\nTo: bob@example.com, \"Cy\" <cy@example.com>\r\n"
    "Cc: dee@example.com\r\nSubject: Test\r\nDate: Mon, 1 Jan 2024 00:00:00 +0000\r\n"
    "Message-ID: <m1@example.com>\r\nX-Priority: 3\r\nReply-To: \"Rae\" <rae@example.com>\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n";

TEST_F(ExtractMessageTest, MessageValuesAndRecipients) {
  ASSERT_EQ(Extract(std::string(kMixedHead) + "--XX\r\nContent-Type: text/plain\r\n\r\nA\r\n--XX--\r\n"),
            0u);
  EXPECT_EQ(Text(message_->subject), "Test");
  EXPECT_EQ(Text(message_->date), "Mon, 1 Jan 2024 00:00:00 +0000");
  EXPECT_EQ(Text(message_->priority), "3");
  EXPECT_EQ(Text(message_->reply_to_name), "Rae");
  EXPECT_EQ(Text(message_->reply_to_address), "rae@example.com");
  EXPECT_EQ(Text(message_->from_name), "Ann");
  EXPECT_EQ(Text(message_->from_address), "ann@example.com");
  EXPECT_EQ(Text(message_->content_type), "multipart");
  EXPECT_EQ(Text(message_->content_subtype), "mixed");
  // sizeof counts the terminating zero, so the 5 taken off is that byte plus the final CR LF CR
  // LF. The stored headers therefore end right after the boundary parameter, without the last
  // header's own line break.
  EXPECT_EQ(Text(message_->headers), std::string(kMixedHead, sizeof kMixedHead - 5));
  // In a multipart message the text travels in the parts, so the body text stays null and not
  // merely empty.
  EXPECT_FALSE(message_->body_text);
  struct Expected {
    const char* name;
    const char* address;
    int32_t type;
  };
  // Type 1 marks a To address and 2 a Cc address, listed in header order. A bare address leaves
  // the name null; it is not filled in from the address.
  const Expected expected[] = {{nullptr, "bob@example.com", 1}, {"Cy", "cy@example.com", 1},
                               {nullptr, "dee@example.com", 2}};
  // This has to stop the test on a mismatch, because the loop below follows next three times
  // without checking for null.
  ASSERT_EQ(message_->recipients.size(), 3u);
  const wfmime::ExtractedRecipient* r = message_->recipients.first();
  for (size_t i = 0; i < 3; ++i, r = r->next) {
    EXPECT_EQ(Text(r->name), expected[i].name ? expected[i].name : "<null>") << "row " << i;
    EXPECT_EQ(Text(r->address), expected[i].address) << "row " << i;
    EXPECT_EQ(r->type, expected[i].type) << "row " << i;
  }
}

TEST_F(ExtractMessageTest, SinglePartPaths) {
  struct Row {
    const char* headers;
    bool body_text;    // the body read directly
    uint32_t kind;     // of the one part otherwise
    std::string name;  // of that part
  };
  const std::string rfc822_name = DatabaseName("message", "rfc822");
  // The rows show what decides between body text and a part. The two application/pdf rows differ
  // in the base64 header alone: without it the body lands in body_text despite the name, with it
  // the body becomes a kind 2 part called "r.pdf". For text/plain, a quoted-printable header
  // likewise turns the body into a part, of kind 1.
  const Row rows[] = {
      {"Content-Type: text/plain\r\n", true, 0, ""},
      {"Subject: none\r\n", true, 0, ""},
      // a part of a kind other than 2 is given no derived name
      {"Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n", false, 1,
       "<null>"},
      {"Content-Type: text/html\r\n", false, 0x10, "<null>"},
      {"Content-Type: message/rfc822\r\n", false, 2, rfc822_name},
      {"Content-Type: application/pdf; name=\"r.pdf\"\r\n", true, 0, ""},
      {"Content-Type: application/pdf; name=\"r.pdf\"\r\nContent-Transfer-Encoding: base64\r\n",
       false, 2, "r.pdf"},
      {"Content-Type: image/png\r\nContent-Disposition: attachment; filename=\"p.png\"\r\n"
       "Content-Transfer-Encoding: base64\r\n",
       false, 2, "p.png"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    // Plain text under every row, even those that declare base64. Extraction stores the body as it
    // came, 18 bytes here, and decoding is left to DecodePart; an extractor that decoded early
    // would fail the content and size checks.
    const std::string body = "the body\r\nline 2\r\n";
    ASSERT_EQ(Extract(std::string(rows[i].headers) + "\r\n" + body), 0u) << "row " << i;
    if (rows[i].body_text) {
      EXPECT_EQ(Text(message_->body_text), body) << "row " << i;
      EXPECT_TRUE(message_->parts.empty()) << "row " << i;
    } else {
      EXPECT_FALSE(message_->body_text) << "row " << i;
      ASSERT_EQ(message_->parts.size(), 1u) << "row " << i;
      const ExtractedPart* part = message_->parts.first();
      EXPECT_EQ(part->kind, rows[i].kind) << "row " << i;
      EXPECT_EQ(Text(part->name), rows[i].name) << "row " << i;
      EXPECT_EQ(Content(part), body) << "row " << i;
      EXPECT_EQ(part->size, body.size()) << "row " << i;
    }
    message_.reset();
  }
}

// Nested parts come out in one flat list in message order: the multipart/alternative container at
// index 0, its two children at 1 and 2, then the remaining parts of the outer level at 3 to 6.
TEST_F(ExtractMessageTest, MultipartPartsAndTheirNames) {
  const std::string text =
      std::string(kMixedHead) +
      "--XX\r\nContent-Type: multipart/alternative; boundary=YY\r\n\r\n"
      "--YY\r\nContent-Type: text/plain\r\n\r\nP\r\n"
      "--YY\r\nContent-Type: text/html\r\n\r\nH\r\n--YY--\r\n"
      "\r\n--XX\r\nContent-Type: image/gif\r\nContent-Disposition: inline; filename=\"pic.gif\"\r\n"
      "Content-Transfer-Encoding: base64\r\nContent-ID: <g1@x>\r\n\r\nR0lG\r\n"
      "--XX\r\nContent-Type: application/pdf\r\nContent-Description: Quarterly report\r\n\r\n%PDF\r\n"
      "--XX\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\nbody\r\n"
      "--XX\r\nContent-Type: text/plain; name=\"n.txt\"; charset=us-ascii\r\n\r\nN\r\n"
      "--XX--\r\n";
  ASSERT_EQ(Extract(text), 0u);
  struct Row {
    uint32_t kind;
    std::string name;
    std::string file_name;
    std::string content;
  };
  // The container is a part in its own right, holding its raw body with the inner delimiters. The
  // last CR LF is the one standing before the next "--XX": the extractor leaves that line break in
  // the content, which is also why the short parts below read "P\r\n" and not "P".
  const std::string alternative_body =
      "--YY\r\nContent-Type: text/plain\r\n\r\nP\r\n--YY\r\nContent-Type: text/html\r\n\r\nH\r\n"
      "--YY--\r\n\r\n";
  const std::string multipart_name = DatabaseName("multipart", "alternative");
  const std::string plain_name = DatabaseName("text", "plain");
  const std::string html_name = DatabaseName("text", "html");
  const std::string rfc822_name = DatabaseName("message", "rfc822");
  // A name derived from the database is also stored as the file name, but the fallback is not:
  // when the type is unknown, file_name stays null. This keeps the rows right on machines with and
  // without an entry for the type.
  auto file_of = [](const std::string& derived) {
    return derived == "unkown.att" ? std::string("<null>") : derived;
  };
  // The sources of a name differ in what they set. A disposition filename fills both name and
  // file_name ("pic.gif"), while a description or a Content-Type name fills name and leaves
  // file_name null. The last row also shows that a name turns a text/plain part from kind 1 into
  // kind 2.
  const Row rows[] = {
      {2, multipart_name, file_of(multipart_name), alternative_body},
      {1, plain_name, file_of(plain_name), "P\r\n"},
      {0x10, html_name, file_of(html_name), "H\r\n"},
      {2, "pic.gif", "pic.gif", "R0lG\r\n"},
      {2, "Quarterly report", "<null>", "%PDF\r\n"},
      {2, rfc822_name, file_of(rfc822_name), "Subject: inner\r\n\r\nbody\r\n"},
      {2, "n.txt", "<null>", "N\r\n"},
  };
  const std::vector<ExtractedPart*> parts = Parts();
  ASSERT_EQ(parts.size(), sizeof rows / sizeof rows[0]);
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i]->kind, rows[i].kind) << "row " << i;
    EXPECT_EQ(Text(parts[i]->name), rows[i].name) << "row " << i;
    EXPECT_EQ(Text(parts[i]->file_name), rows[i].file_name) << "row " << i;
    EXPECT_EQ(Content(parts[i]), rows[i].content) << "row " << i;
    EXPECT_EQ(parts[i]->size, rows[i].content.size()) << "row " << i;
  }
  // The id is stored without the angle brackets it has in the header.
  EXPECT_EQ(Text(parts[3]->content_id), "g1@x");
  EXPECT_EQ(Text(parts[3]->transfer_encoding), "base64");
  EXPECT_EQ(Text(parts[3]->disposition), "inline");
  EXPECT_EQ(Text(parts[6]->charset), "us-ascii");
  EXPECT_EQ(Text(parts[4]->description), "Quarterly report");
  // A part's header block starts with the line break that ended its delimiter line and stops
  // before the one that ends its last header, so the CR LF is in front and not behind.
  EXPECT_EQ(Text(parts[1]->headers), "\r\nContent-Type: text/plain");
}

// Names are only shown here: they stay as the message gave them, and are
// made safe only where a file is written under them.
TEST_F(ExtractMessageTest, HostileNamesAreKeptAsGiven) {
  // One name climbs out of a directory and the other carries a drive prefix. Both must come back
  // byte for byte, so code that builds a path from a part's name cannot assume it was cleaned
  // here.
  ASSERT_EQ(Extract(std::string(kMixedHead) +
                    "--XX\r\nContent-Type: application/pdf; name=\"../../etc/x.pdf\"\r\n\r\nA\r\n"
                    "--XX\r\nContent-Type: application/pdf; name=\"C:x.pdf\"\r\n\r\nB\r\n--XX--\r\n"),
            0u);
  const std::vector<ExtractedPart*> parts = Parts();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(Text(parts[0]->name), "../../etc/x.pdf");
  EXPECT_EQ(Text(parts[1]->name), "C:x.pdf");
}

TEST_F(ExtractMessageTest, UuencodedBlocksInAPlainBody) {
  const std::string one = "first file\r\n";
  // The explicit length keeps the leading zero byte from ending the string. The literal has 3 + 8
  // + 1 = 12 characters, so the 13th byte is its own terminator and the data ends in a zero byte
  // as well.
  const std::string two = std::string("\x00\x01\x02 binary \xFF", 13);
  const std::string lines_one = UuencodeLines(one);
  const std::string lines_two = UuencodeLines(two);
  struct Row {
    std::string body;
    std::string body_text;
    std::vector<std::string> names;     // "" for a part without a name
    std::vector<std::string> contents;  // "<none>" for a part without a content file
  };
  // The body text is kept up to the first "begin", which need not start a line: "x begin 644 tiny"
  // leaves "x ". Text after a block, such as "after", is in neither the body text nor a part.
  // Contents are the encoded lines less the final CR LF, hence the "- 2" in the expected strings.
  const std::vector<Row> rows = {
      {"text\r\nbegin 644 one.txt\r\n" + lines_one + "end\r\n\r\nbegin 600 two bin.dat\r\n" +
           lines_two + "end\r\nafter\r\n",
       "text\r\n",
       {"one.txt", "two bin.dat"},
       {lines_one.substr(0, lines_one.size() - 2), lines_two.substr(0, lines_two.size() - 2)}},
      // no "end": the record is made, without content
      {"cut here\r\nbegin 644 lost.txt\r\n" + lines_one, "cut here\r\n", {"lost.txt"}, {"<none>"}},
      // data shorter than the line break before "end": skipped safely
      {"x begin 644 tiny\r\nend\r\n", "x ", {"tiny"}, {"<none>"}},
      // no line end after the name, or an empty name: the scan ends there
      {"y\r\nbegin 644 name", "y\r\n", {""}, {"<none>"}},
      {"z\r\nbegin 644   \r\n" + lines_one + "end\r\n", "z\r\n", {""}, {"<none>"}},
      // a name longer than any path is cut and kept only as a shown name
      {"begin 644 " + std::string(400, 'n') + "\r\n" + lines_one + "end\r\n",
       "",
       {std::string(260, 'n')},
       {lines_one.substr(0, lines_one.size() - 2)}},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(Extract("Subject: uu\r\n\r\n" + rows[i].body), 0u) << "row " << i;
    EXPECT_EQ(Text(message_->body_text), rows[i].body_text) << "row " << i;
    const std::vector<ExtractedPart*> parts = Parts();
    ASSERT_EQ(parts.size(), rows[i].names.size()) << "row " << i;
    for (size_t k = 0; k < parts.size(); ++k) {
      EXPECT_EQ(parts[k]->kind, 2u) << "row " << i << " part " << k;
      // A null name is folded into "" here, unlike in Text, so this check accepts a name that is
      // null or empty.
      EXPECT_EQ(parts[k]->name ? parts[k]->name.get() : "", rows[i].names[k])
          << "row " << i << " part " << k;
      // An empty path is how a part says it has no content file. It is tested first so that
      // Content is not asked to read a file with no name.
      const std::string content =
          parts[k]->content_path()[0] == '\0' ? "<none>" : Content(parts[k]);
      EXPECT_EQ(content, rows[i].contents[k]) << "row " << i << " part " << k;
      // Encoding, subtype, file name and size are checked for blocks that got a content file; for
      // the cut-off ones the test pins down just the kind, the name and the missing file.
      if (rows[i].contents[k] != "<none>") {
        EXPECT_EQ(Text(parts[k]->transfer_encoding), "x-uuencode") << "row " << i;
        EXPECT_EQ(Text(parts[k]->subtype), "x-uuencode") << "row " << i;
        EXPECT_EQ(Text(parts[k]->file_name), rows[i].names[k]) << "row " << i;
        EXPECT_EQ(parts[k]->size, rows[i].contents[k].size()) << "row " << i;
      }
    }
    message_.reset();
  }
}

// The body text is cut in place before its first block: its length is
// then the cut one.
TEST_F(ExtractMessageTest, ACutBodyTextKeepsItsLengthInStep) {
  ASSERT_EQ(Extract("Subject: uu\r\n\r\nkept\r\nbegin 644 one.txt\r\n" + UuencodeLines("x") +
                    "end\r\n"),
            0u);
  ASSERT_TRUE(message_->body_text);
  EXPECT_EQ(Text(message_->body_text), "kept\r\n");
  // "kept" and its CR LF make 6. Text reads up to the first zero byte and would look right even if
  // the stored length still covered the removed block, so the length needs a check of its own.
  EXPECT_EQ(message_->body_text.length(), 6u);
}

// The parts of a uuencoded body decode to the files that were encoded.
TEST_F(ExtractMessageTest, UuencodedPartsDecodeToTheirFiles) {
  const std::string one = "first file\r\n";
  // Long enough to need several encoded lines: at the customary 45 bytes a line, six full ones and
  // a seventh of 30. The high byte repeated also shows up any loss of the eighth bit.
  const std::string two(300, '\xA5');
  ASSERT_EQ(Extract("Subject: uu\r\n\r\nbody\r\nbegin 644 one.txt\r\n" + UuencodeLines(one) +
                    "end\r\n\r\nbegin 644 two.bin\r\n" + UuencodeLines(two) + "end\r\n"),
            0u);
  const std::vector<ExtractedPart*> parts = Parts();
  ASSERT_EQ(parts.size(), 2u);
  // DecodePart works on the part itself, and content_path() leads to the decoded bytes afterwards,
  // so Content must be read after these calls and not before.
  EXPECT_EQ(wfmime::DecodePart(parts[0], dir_.path().c_str()), 0u);
  EXPECT_EQ(wfmime::DecodePart(parts[1], dir_.path().c_str()), 0u);
  EXPECT_PRED_FORMAT2(BytesEqual, Content(parts[0]), one);
  EXPECT_PRED_FORMAT2(BytesEqual, Content(parts[1]), two);
}

TEST_F(ExtractMessageTest, FailuresAndTheNulRule) {
  // Made by hand, since Extract has no way to pass a null record or null text. The calls below
  // also pass a null out pointer, which is allowed.
  message_ = wfmime::CreateExtractedMessage();
  EXPECT_EQ(wfmime::ExtractMessage(nullptr, "Subject: x\r\n\r\n", nullptr, dir_.path().c_str()), 6u);
  EXPECT_EQ(wfmime::ExtractMessage(message_.get(), nullptr, nullptr, dir_.path().c_str()), 13u);
  EXPECT_EQ(wfmime::ExtractMessage(message_.get(), "", nullptr, dir_.path().c_str()), 13u);
  EXPECT_EQ(wfmime::FreeExtractedMessage(nullptr), 6u);
  // A directory that does not exist: no source copy can be made.
  EXPECT_NE(wfmime::ExtractMessage(message_.get(), "Subject: x\r\n\r\nbody",
                                   nullptr, dir_.Join("missing").c_str()),
            0u);

  // 16 bytes of header and blank line, then "before" up to offset 22, where the zero byte sits.
  // Everything behind it is ignored, so the size is 16 + 6 = 22 and not the 29 of the string.
  const std::string with_nul = std::string("Subject: nul\r\n\r\nbefore\0after", 29);
  ASSERT_EQ(Extract(with_nul), 0u);
  EXPECT_EQ(Text(message_->body_text), "before");
  EXPECT_EQ(message_->size, 22u);
}

TEST_F(ExtractMessageTest, NoSourceCopyGivesThePlatformsReason) {
  WriteFileBytes(dir_.Join("a-file"), "x");
  struct Row {
    std::string directory;
    uint32_t expected;
  };
  const Row rows[] = {
      {dir_.Join("missing"), platform::kErrorDirectory},
      {dir_.Join("a-file"), platform::kErrorDirectory},  // a file where the directory should be
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    message_ = wfmime::CreateExtractedMessage();
    EXPECT_EQ(wfmime::ExtractMessage(message_.get(), "Subject: x\r\n\r\nbody", nullptr,
                                     rows[i].directory.c_str()),
              rows[i].expected)
        << i;
    // The call gives up before any part is added, so the record is still empty after the failure.
    EXPECT_EQ(message_->parts.first(), nullptr) << i;
  }
  RemoveOwn("a-file");
}

TEST_F(ExtractMessageTest, ResetAndFreeDeleteEveryContentFile) {
  ASSERT_EQ(Extract(std::string(kMixedHead) + "--XX\r\nContent-Type: text/plain\r\n\r\nA\r\n"
                                               "--XX\r\nContent-Type: image/png\r\n\r\nB\r\n--XX--\r\n"),
            0u);
  // The paths are copied as strings because the reset below empties the list that the parts, and
  // their paths, belong to.
  std::vector<std::string> paths;
  for (const ExtractedPart* p : Parts()) paths.push_back(p->content_path());
  // Without this the later loop could run over no paths at all and pass while proving nothing.
  ASSERT_EQ(paths.size(), 2u);
  // Only the parts' content files remain after the extraction.
  EXPECT_EQ(dir_.Leftovers().size(), 2u);
  wfmime::ResetExtractedMessage(message_.get());
  EXPECT_TRUE(message_->parts.empty());
  EXPECT_FALSE(message_->subject);
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_FALSE(platform::FileExists(paths[i].c_str())) << "row " << i;
  }
  // Extracting again into the same record replaces what it held.
  ExtractedMessage* out = nullptr;
  // Called directly and not through Extract, which would make a new record and so hide whether a
  // used one can be filled again. This message has no parts, its body being held in memory, which
  // is why the directory ends up empty.
  ASSERT_EQ(wfmime::ExtractMessage(message_.get(), "Subject: two\r\n\r\nbody", &out,
                                   dir_.path().c_str()),
            0u);
  EXPECT_EQ(Text(message_->subject), "two");
  EXPECT_TRUE(dir_.Leftovers().empty());
}

TEST_F(ExtractMessageTest, RealMessages) {
  struct Row {
    const char* fixture;
    size_t parts;
  };
  const Row rows[] = {
      {"hunnysoft--m1006.eml", 6},
      {"hunnysoft--m3004.eml", 2},
      // nested parts reuse their parent's boundary: the plain delimiter
      // search splits them as siblings
      {"cpython--msg_39.eml", 5},
      {"mimetools--uu-zeegee.eml", 2},
      {"thunderbird--malformed-multipart-missing-close-boundary.eml", 2},
      {"thunderbird--multipart-complex1.eml", 6},
      {"hunnysoft--m3007.eml", 4},
      {"handmade--encoding-trailing-blank.eml", 3},
      {"handmade--message-id-trailing-blank.eml", 2},
      {"cpython--msg_33.eml", 2},
      {"rubymail--japanese_attachment_long_name.eml", 1},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    ASSERT_EQ(Extract(FixtureBytes(rows[i].fixture)), 0u) << "row " << i;
    EXPECT_EQ(message_->parts.size(), rows[i].parts) << "row " << i;
    for (ExtractedPart* p : Parts()) {
      // The result is unsigned, so this accepts exactly 0 and 1. Whichever it is, the next line
      // requires the part's size to agree with the file now on disk.
      EXPECT_EQ(wfmime::DecodePart(p, dir_.path().c_str()) <= 1u, true) << "row " << i;
      EXPECT_EQ(Content(p).size(), p->size) << "row " << i;
    }
    message_.reset();
  }
}

// One value of one part of a real message, after DecodePart: unclosed
// and nested multiparts, odd encoding names, ids and extended parameters
// as mailers write them.
TEST_F(ExtractMessageTest, RealMessagePartValues) {
  struct Row {
    const char* fixture;
    size_t part;
    const char* field;  // "file_name", "name", "content_id", "media_type" or "size"
    std::string expected;
  };
  // Five characters of three UTF-8 bytes each, 15 bytes in all. The expected file name repeats
  // them five times and adds ".txt", which makes 79 bytes.
  const std::string kana = "\xE3\x81\x8B\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93";
  // Sizes are those after decoding. Names are compared as raw bytes with no charset conversion:
  // the German one keeps its single byte F6, while the Japanese one is UTF-8.
  const Row rows[] = {
      // the attachment after the last delimiter of an unclosed multipart
      {"thunderbird--malformed-multipart-missing-close-boundary.eml", 1, "file_name", "test-attachment.bin"},
      {"thunderbird--malformed-multipart-missing-close-boundary.eml", 1, "size", "4670"},
      // "boundary2" lines inside do not split the "boundary" level
      {"thunderbird--multipart-complex1.eml", 2, "media_type", "multipart"},
      {"thunderbird--multipart-complex1.eml", 3, "media_type", "text"},
      {"thunderbird--multipart-complex1.eml", 4, "media_type", "text"},
      // "uuencode" and "base64 " are decoded
      {"hunnysoft--m3007.eml", 1, "size", "1298"},
      {"handmade--encoding-trailing-blank.eml", 1, "size", "13"},
      {"handmade--encoding-trailing-blank.eml", 2, "size", "8"},
      // a Content-ID followed by a tab
      {"handmade--message-id-trailing-blank.eml", 1, "content_id", "dot@example.org"},
      // extended parameters
      {"hunnysoft--m3004.eml", 1, "name", "HasenundFr\xF6sche.txt"},
      {"hunnysoft--m3004.eml", 1, "file_name", "HasenundFr\xF6sche.txt"},
      {"cpython--msg_33.eml", 1, "size", "10"},
      // "kakikukeko" five times in UTF-8, from two continuations
      {"rubymail--japanese_attachment_long_name.eml", 0, "file_name", kana + kana + kana + kana + kana + ".txt"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    ASSERT_EQ(Extract(FixtureBytes(rows[i].fixture)), 0u) << "row " << i;
    const std::vector<ExtractedPart*> parts = Parts();
    // Guards the indexing below: a message that yields too few parts ends the test here instead of
    // reading past the vector.
    ASSERT_LT(rows[i].part, parts.size()) << "row " << i;
    ExtractedPart* part = parts[rows[i].part];
    wfmime::DecodePart(part, dir_.path().c_str());
    const std::string field = rows[i].field;
    // Stays empty if a row names a field that the chain below does not know. Since no row expects
    // an empty value, a misspelt field fails instead of passing unnoticed.
    std::string actual;
    if (field == "file_name") actual = Text(part->file_name);
    if (field == "name") actual = Text(part->name);
    if (field == "content_id") actual = Text(part->content_id);
    if (field == "media_type") actual = Text(part->media_type);
    if (field == "size") actual = std::to_string(part->size);
    EXPECT_PRED_FORMAT2(BytesEqual, actual, rows[i].expected) << "row " << i << ": " << field;
    message_.reset();
  }
}

}  // namespace
}  // namespace wfmime_test
