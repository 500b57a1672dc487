// Real-world messages: the message header values as the header parser
// stores them, and bodies decoded by DecodePart compared with what an
// independent decoder made of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/decode_part.h"
#include "mime/extracted_message.h"
#include "mime/file_readers.h"
#include "mime/header_block.h"
#include "mime/mime_entity.h"
#include "mime/mime_parser.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::MimeParser;

// Tells a value that was not set from an empty one, and keeps a null pointer out of std::string.
std::string Show(const wfbase::ByteText& s) { return s ? std::string(s.get()) : "<null>"; }

// A test calls Load first, which fills the parser, the entity and the body; DecodedBody and
// Recipient then work on those. Each test has its own fixture object, so no values carry over.
class CorpusTest : public MimeFileTest {
 protected:
  // Finds the header block of a fixture, parses it as a message's, and
  // keeps the body for decoding.
  void Load(const std::string& fixture) {
    SCOPED_TRACE(fixture);
    const std::string bytes = FixtureBytes(fixture);
    ASSERT_NE(bytes, "<missing>");
    platform::File file = InputFile(bytes, "message.eml");
    parser_ = MakeParser();
    wfmime::HeaderEnd end;
    // The header's length and the body's start come back as separate offsets: the first limits the
    // text to parse, the second says where the bytes to decode begin.
    ASSERT_EQ(wfmime::FindHeaderEnd(*parser_, file, end), 0u);
    wfbase::ByteText header;
    ASSERT_EQ(wfmime::ReadFileText(header, file, 0, end.header_length), 0u);
    // Message-level values such as sender, recipients and subject go to the parser; content type,
    // encoding and the like go to the entity.
    wfmime::ParseHeaderBlock(*parser_, entity_, header.get(), end.header_length, true);
    body_ = bytes.substr(end.body_start);
  }

  // The body decoded by DecodePart with the entity's encoding.
  std::string DecodedBody() {
    wfmime::ExtractedPart part;
    part.content = std::make_unique<wfmime::TempFile>();
    // CreateScratchFile fills in the TempFile's path as well as returning the open handle, so the
    // file can be found by path once it is closed.
    part.content->handle() = parser_->CreateScratchFile(part.content->path_buffer());
    EXPECT_EQ(part.content->handle().Write(body_.data(), static_cast<uint32_t>(body_.size())),
              platform::kOk);
    // DecodePart opens the content file itself, so the handle used for writing is closed first.
    part.content->Close();
    part.size = static_cast<uint32_t>(body_.size());
    // The encoding is read from the entity at the time of the call, so a test can replace it after
    // Load.
    part.transfer_encoding = wfbase::ByteText::Copy(entity_.encoding.get());
    EXPECT_EQ(wfmime::DecodePart(&part, dir_.path().c_str()), 0u);
    // A result of 0 is not enough, since DecodePart also returns it for parts it leaves as they
    // are. The flag shows that a decoder ran.
    EXPECT_TRUE(part.kind & wfmime::kEntityDecoded);
    std::string decoded = ReadFileBytes(part.content_path());
    EXPECT_EQ(decoded.size(), part.size);
    return decoded;
  }

  std::string Recipient(int32_t i, bool name) const {
    const wfmime::MimeRecipient* r = parser_->recipients.Get(i);
    if (r == nullptr) return "<no recipient>";
    return Show(name ? r->name : r->address) + (name ? "" : "/" + std::to_string(r->type));
  }

  std::unique_ptr<MimeParser> parser_;
  wfmime::MimeEntity entity_;
  // Still in its transfer encoding, from the body start to the end of the message.
  std::string body_;
};

TEST_F(CorpusTest, EncodedWordsInEveryAddressField) {
  Load("mimetools--encoded.hdr.eml");
  EXPECT_EQ(Show(parser_->from_name), "Keith Moore");
  EXPECT_EQ(Show(parser_->from_address), "moore@cs.utk.edu");
  ASSERT_EQ(parser_->recipient_count, 2);
  // The \xF8 is a single ISO-8859-1 byte: the word is decoded to the bytes of its own charset and
  // not converted to UTF-8.
  EXPECT_EQ(Recipient(0, true), "Keld J\xF8rn Simonsen");
  EXPECT_EQ(Recipient(0, false), "keld@dkuug.dk/1");
  EXPECT_EQ(Recipient(1, true), "Andr\xE9  Pirard");  // the encoded '_' and the space after the word
  EXPECT_EQ(Recipient(1, false), "PIRARD@vm1.ulg.ac.be/2");
  // Three words on folded lines: the folds go, the words join.
  EXPECT_EQ(Show(parser_->subject), "If you can read this you understand the example... cool!");
}

TEST_F(CorpusTest, OutlookMessage) {
  Load("hunnysoft--m0005.eml");
  EXPECT_EQ(Show(parser_->from_name), "Doug Sauder");
  EXPECT_EQ(Show(parser_->from_address), "doug@example.com");
  ASSERT_EQ(parser_->recipient_count, 1);
  EXPECT_EQ(Recipient(0, true), "J\xFCrgen Schm\xFCrgen");
  EXPECT_EQ(Recipient(0, false), "schmuergen@example.com/1");
  EXPECT_EQ(Show(parser_->subject), "Die Hasen und die Fr\xF6sche (Microsoft Outlook 00)");
  EXPECT_EQ(Show(parser_->date), "Wed, 17 May 2000 19:15:35 -0400");
  // The id is expected without the angle brackets that surround it in header syntax.
  EXPECT_EQ(Show(parser_->message_id), "NDBBIAKOPKHFGPLCODIGIEKCCHAA.doug@example.com");
  // Priority is kept as header text, comment included, and not turned into a number.
  EXPECT_EQ(Show(parser_->priority), "3 (Normal)");
  EXPECT_EQ(Show(entity_.content_type), "text");
  EXPECT_EQ(Show(entity_.subtype), "plain");
  EXPECT_EQ(Show(entity_.charset), "iso-8859-1");
  EXPECT_EQ(Show(entity_.encoding), "quoted-printable");
}

TEST_F(CorpusTest, Base64DisplayNameWithAComma) {
  Load("flanker--encoded-header.eml");
  // The comma is part of the decoded name. Splitting the address list after decoding would cut the
  // name in two.
  EXPECT_EQ(Show(parser_->from_name), "Foo, Bar");
  EXPECT_EQ(Show(parser_->from_address), "foo.bar@example.com");
  EXPECT_EQ(Show(parser_->message_id), "1234567890-1234-4567@example.com");
  EXPECT_EQ(Show(parser_->subject), "hello");
}

TEST_F(CorpusTest, BadlyFoldedHeaders) {
  Load("thunderbird--badly-folded-headers.eml");
  // Blanks are not squeezed together: four remain after "Badly" and three after "folded".
  EXPECT_EQ(Show(parser_->subject),
            "Badly    folded   headers,    onelinewith   space   between   To and From");
  ASSERT_EQ(parser_->recipient_count, 1);
  EXPECT_EQ(Recipient(0, true), "Recipient  with  spaces");
  EXPECT_EQ(Recipient(0, false), "recipient@example.com/1");
  EXPECT_EQ(Show(parser_->from_address), "sender@example.com");
  EXPECT_EQ(Show(parser_->date), "Sat, 14 Apr 2018 14:01:30 +0200");
}

TEST_F(CorpusTest, RecipientsFromThreeToHeaders) {
  Load("thunderbird--mailformed_recipients.eml");
  // Listed in the order they must be stored. A further To header adds to the recipients before it
  // and does not replace them.
  const char* expected[] = {"second.to.field@invalid", "more@recipients.invalid",
                            "third.to.field@invalid",  "even.more@recipients.invalid",
                            "LyukshinRA@krw.rzd",      "biakus@krw.rzd"};
  ASSERT_EQ(parser_->recipient_count, 6);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Recipient(i, false), std::string(expected[i]) + "/1") << "recipient " << i;
  }
  EXPECT_EQ(Show(parser_->message_id), "1322917661.14@mars");
}

TEST_F(CorpusTest, Base64RootBody) {
  Load("mailparser--base64encodedroot.eml");
  EXPECT_EQ(Show(entity_.content_type), "image");
  // The name and the filename are separate fields, so each is checked although both hold the same
  // text.
  EXPECT_EQ(Show(entity_.name), "screenshot.png");
  EXPECT_EQ(Show(entity_.filename), "screenshot.png");
  EXPECT_EQ(Show(entity_.disposition), "attachment");
  EXPECT_PRED_FORMAT2(BytesEqual, DecodedBody(), FixtureBytes("decoded/screenshot.png"));
}

TEST_F(CorpusTest, QuotedPrintableBody) {
  Load("mimetools--german-qp.eml");
  EXPECT_EQ(Show(parser_->from_name), "J\xF6rn Reder");
  EXPECT_EQ(Show(entity_.disposition), "inline");
  EXPECT_EQ(Show(entity_.charset), "iso-8859-15");
  // DecodedBody passes on the encoding but not the charset, so the comparison is of bytes with
  // only the transfer encoding undone.
  EXPECT_PRED_FORMAT2(BytesEqual, DecodedBody(), FixtureBytes("decoded/german-qp.txt"));
}

TEST_F(CorpusTest, UuencodedBlockInAPlainBody) {
  Load("mimetools--uu-zeegee.eml");
  // Replaces whatever encoding the header gave, because the uuencoded block merely sits in a plain
  // text body.
  entity_.encoding = wfbase::ByteText::Copy("x-uuencode");
  // The text before the first begin line is skipped, the file is cut at
  // its end line: the second block is not part of the first file.
  EXPECT_PRED_FORMAT2(BytesEqual, DecodedBody(), FixtureBytes("decoded/up.gif"));
}

TEST_F(CorpusTest, AddressesInCommentForm) {
  Load("imaptest--search-addresses-03.eml");
  EXPECT_EQ(Show(parser_->from_name), "RealFrom");
  EXPECT_EQ(Show(parser_->from_address), "user-from@domain.org");
  ASSERT_EQ(parser_->recipient_count, 3);
  // Both arrays follow the order of the recipients, and the suffixes show that each one kept the
  // type of its own header field.
  const char* names[] = {"RealTo", "RealCc", "RealBcc"};
  const char* addresses[] = {"user-to@domain.org/1", "user-cc@domain.org/2", "user-bcc@domain.org/3"};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Recipient(i, true), names[i]) << "recipient " << i;
    EXPECT_EQ(Recipient(i, false), addresses[i]) << "recipient " << i;
  }
}

TEST_F(CorpusTest, GroupsGiveTheirMembersOnly) {
  Load("handmade--group-recipients.eml");
  // "undisclosed-recipients:;" gives none; the Cc group's two members and
  // the address after the group are Cc recipients.
  ASSERT_EQ(parser_->recipient_count, 3);
  // The first recipient is already a Cc one, which shows that the empty group left no blank entry
  // behind.
  EXPECT_EQ(Recipient(0, false), "bob@example.org/2");
  EXPECT_EQ(Recipient(1, true), "Carol C.");
  EXPECT_EQ(Recipient(1, false), "carol@example.org/2");
  EXPECT_EQ(Recipient(2, false), "dave@example.org/2");
}

TEST_F(CorpusTest, MessageIdFollowedByBlanks) {
  Load("handmade--message-id-trailing-blank.eml");
  // Neither the trailing blanks nor the closing bracket may end up in the stored id.
  EXPECT_EQ(Show(parser_->message_id), "20240101.1234@example.org");
}

TEST_F(CorpusTest, ExtendedBoundary) {
  Load("cpython--msg_33.eml");
  // Compared whole, because the delimiter lines in a body repeat the boundary exactly, and any
  // remnant of the parameter's coding would stop them from matching.
  EXPECT_EQ(Show(entity_.boundary), "EeQfGwPcQSOJBaQU");
}

}  // namespace
}  // namespace wfmime_test
