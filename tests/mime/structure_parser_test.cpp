// The MIME structure parser: the flat entity list, multipart splitting by
// the delimiter, classification, the digest default, the early decoding
// of the first part, and the nesting bound.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/mime_parser.h"
#include "mime/text_scan.h"
#include "support/encoders.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::MimeEntity;
using wfmime::MimeParser;

class StructureParserTest : public MimeFileTest {
 protected:
  // Parses text as a message; the parser keeps its results.
  std::unique_ptr<MimeParser> Parse(const std::string& text, uint32_t chunk_size = 0) {
    auto parser = MakeParser(chunk_size);
    source_ = InputFile(text, "source.eml");
    parser->SetSourceFile(&source_);
    result_ = parser->ParseMessage();
    return parser;
  }

  // An entity's body file, read after its handle is closed.
  static std::string Body(MimeEntity* entity) {
    entity->body_file.Close();
    return ReadFileBytes(entity->body_file.path());
  }

  void TearDown() override {
    source_.Close();  // an unshared open keeps the input from being removed
    MimeFileTest::TearDown();
  }

  platform::File source_;
  uint32_t result_ = 99;
};

struct Shape {
  const char* content_type;  // null: none
  const char* subtype;
  uint32_t kind;
};

// Every entity's type, subtype and kind, in order.
void ExpectShapes(const MimeParser& parser, const std::vector<Shape>& shapes, size_t row) {
  ASSERT_EQ(parser.current_index + 1, static_cast<int32_t>(shapes.size())) << "row " << row;
  ASSERT_EQ(parser.entity_count, static_cast<int32_t>(shapes.size())) << "row " << row;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const MimeEntity* e = parser.entities.Get(static_cast<int32_t>(i));
    ASSERT_NE(e, nullptr) << "row " << row << " entity " << i;
    if (shapes[i].content_type == nullptr) {
      EXPECT_FALSE(e->content_type) << "row " << row << " entity " << i;
    } else {
      EXPECT_STREQ(e->content_type.get(), shapes[i].content_type) << "row " << row << " entity " << i;
    }
    if (shapes[i].subtype == nullptr) {
      EXPECT_FALSE(e->subtype) << "row " << row << " entity " << i;
    } else {
      EXPECT_STREQ(e->subtype.get(), shapes[i].subtype) << "row " << row << " entity " << i;
    }
    EXPECT_EQ(e->kind, shapes[i].kind) << "row " << row << " entity " << i;
  }
}

const char kMixedHead[] =
    "From: a@example.com\r\nSubject: mixed\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n";

TEST_F(StructureParserTest, EntityListShapes) {
  struct Row {
    std::string text;
    std::vector<Shape> shapes;
  };
  const std::vector<Row> rows = {
      // single text/plain
      {"Subject: s\r\nContent-Type: text/plain\r\n\r\nhello\r\n", {{"text", "plain", 0x01}}},
      // no headers at all beyond a subject and no content type: not classified
      {"Subject: s\r\n\r\nhello\r\n", {{nullptr, nullptr, 0}}},
      // mixed with plain, html, pdf
      {std::string(kMixedHead) + "preamble\r\n--XX\r\nContent-Type: text/plain\r\n\r\nA\r\n"
           "--XX\r\nContent-Type: text/html\r\n\r\n<b>B</b>\r\n"
           "--XX\r\nContent-Type: application/pdf\r\n\r\n%PDF\r\n--XX--\r\nepilogue\r\n",
       {{"multipart", "mixed", 0}, {"text", "plain", 0x01}, {"text", "html", 0x10},
        {"application", "pdf", 0}}},
      // a named text part stays 0, an attached one is 2, rtf 0x20, other 0x40
      {std::string(kMixedHead) + "--XX\r\nContent-Type: text/plain; name=\"a.txt\"\r\n\r\nA\r\n"
           "--XX\r\nContent-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nB\r\n"
           "--XX\r\nContent-Type: text/rtf\r\n\r\nC\r\n"
           "--XX\r\nContent-Type: text/enriched\r\n\r\nD\r\n--XX--\r\n",
       {{"multipart", "mixed", 0}, {"text", "plain", 0}, {"text", "plain", 0x02},
        {"text", "rtf", 0x20}, {"text", "enriched", 0x40}}},
      // alternative nested in mixed: depth-first order
      {std::string(kMixedHead) +
           "--XX\r\nContent-Type: multipart/alternative; boundary=YY\r\n\r\n"
           "--YY\r\nContent-Type: text/plain\r\n\r\nP\r\n"
           "--YY\r\nContent-Type: text/html\r\n\r\nH\r\n--YY--\r\n"
           "\r\n--XX\r\nContent-Type: image/png\r\n\r\nPNG\r\n--XX--\r\n",
       {{"multipart", "mixed", 0}, {"multipart", "alternative", 0}, {"text", "plain", 0x01},
        {"text", "html", 0x10}, {"image", "png", 0}}},
      // digest parts default to message/rfc822; mixed parts keep no type
      {"Content-Type: multipart/digest; boundary=D\r\n\r\n--D\r\n\r\nSubject: one\r\n\r\nx\r\n"
       "--D\r\nContent-Type: text/plain\r\n\r\ny\r\n--D--\r\n",
       {{"multipart", "digest", 0}, {"message", "rfc822", 0}, {"text", "plain", 0x01}}},
      {std::string(kMixedHead) + "--XX\r\n\r\nno type\r\n--XX--\r\n",
       {{"multipart", "mixed", 0}, {nullptr, nullptr, 0}}},
      // no boundary parameter, or an empty one: the message only
      {"Content-Type: multipart/mixed\r\n\r\n--XX\r\nContent-Type: text/plain\r\n\r\nA\r\n--XX--\r\n",
       {{"multipart", "mixed", 0}}},
      {"Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\n\r\nA\r\n----\r\n",
       {{"multipart", "mixed", 0}}},
      // closing delimiter missing: the part after the last delimiter runs
      // to the end, also in a nested multipart
      {std::string(kMixedHead) + "--XX\r\nContent-Type: text/plain\r\n\r\nA\r\n"
           "--XX\r\nContent-Type: text/html\r\n\r\nnever closed\r\n",
       {{"multipart", "mixed", 0}, {"text", "plain", 0x01}, {"text", "html", 0x10}}},
      {std::string(kMixedHead) +
           "--XX\r\nContent-Type: multipart/alternative; boundary=YY\r\n\r\n"
           "--YY\r\nContent-Type: text/plain\r\n\r\nP\r\n"
           "--YY\r\nContent-Type: text/html\r\n\r\nH\r\n"
           "--XX\r\nContent-Type: image/png\r\n\r\nPNG\r\n--XX--\r\n",
       {{"multipart", "mixed", 0}, {"multipart", "alternative", 0}, {"text", "plain", 0x01},
        {"text", "html", 0x10}, {"image", "png", 0}}},
      // fewer than 3 bytes after the last delimiter: nothing is left to keep
      {std::string(kMixedHead) + "--XX\r\nContent-Type: text/plain\r\n\r\nA\r\n--XX\r\n",
       {{"multipart", "mixed", 0}, {"text", "plain", 0x01}}},
      // an outer boundary that begins the inner one: the inner delimiter
      // lines do not split the outer level
      {"Content-Type: multipart/mixed; boundary=\"==_1==_\"\r\n\r\n"
       "--==_1==_\r\nContent-Type: multipart/related; boundary=\"==_1==_.REL\"\r\n\r\n"
       "--==_1==_.REL\r\nContent-Type: text/html\r\n\r\nH\r\n"
       "--==_1==_.REL\r\nContent-Type: image/png\r\n\r\nP\r\n--==_1==_.REL--\r\n\r\n"
       "--==_1==_\r\nContent-Type: application/pdf\r\n\r\nD\r\n--==_1==_--\r\n",
       {{"multipart", "mixed", 0}, {"multipart", "related", 0}, {"text", "html", 0x10},
        {"image", "png", 0}, {"application", "pdf", 0}}},
      // a delimiter may trail blanks, or end the data; other text after
      // the boundary makes it none
      {std::string(kMixedHead) + "--XX \t\r\nContent-Type: text/plain\r\n\r\nA\r\n"
           "--XXX\r\nnot a delimiter\r\n--XX  \r\nContent-Type: text/html\r\n\r\nH\r\n--XX",
       {{"multipart", "mixed", 0}, {"text", "plain", 0x01}, {"text", "html", 0x10}}},
      // no delimiter at all, or only a closing one, or one at the very end
      {std::string(kMixedHead) + "just text\r\n", {{"multipart", "mixed", 0}}},
      {std::string(kMixedHead) + "preamble\r\n--XX--\r\nepilogue\r\n", {{"multipart", "mixed", 0}}},
      {std::string(kMixedHead) + "preamble\r\n--XX\r\n", {{"multipart", "mixed", 0}}},
      // a part is parsed within its own bytes: a part without a blank
      // line is all header even when a later part has one ...
      {std::string(kMixedHead) + "--XX\r\nContent-Type: text/plain\r\n"
           "--XX\r\nContent-Type: text/html\r\n\r\nH\r\n--XX--\r\n",
       {{"multipart", "mixed", 0}, {"text", "plain", 0x01}, {"text", "html", 0x10}}},
      // ... and a nested multipart never takes delimiters from after its end
      {std::string(kMixedHead) +
           "--XX\r\nContent-Type: multipart/alternative; boundary=YY\r\n\r\nno parts\r\n"
           "--XX\r\nContent-Type: text/plain\r\n\r\n--YY\r\nContent-Type: text/html\r\n\r\n"
           "H\r\n--YY--\r\n--XX--\r\n",
       {{"multipart", "mixed", 0}, {"multipart", "alternative", 0}, {"text", "plain", 0x01}}},
      // the delimiter need not start a line
      {std::string(kMixedHead) + "x--XX\r\nContent-Type: text/plain\r\n\r\nA--XX--",
       {{"multipart", "mixed", 0}, {"text", "plain", 0x01}}},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    auto parser = Parse(rows[i].text);
    EXPECT_EQ(result_, 0u) << "row " << i;
    ExpectShapes(*parser, rows[i].shapes, i);
    parser.reset();
    source_.Close();
  }
}

TEST_F(StructureParserTest, PartBodiesEndWithTheLineBreakBeforeTheDelimiter) {
  const std::string text = std::string(kMixedHead) +
                           "--XX\r\nContent-Type: text/plain\r\n\r\nline one\r\nline two\r\n\r\n"
                           "--XX\r\nContent-Type: image/png\r\n\r\nPNG--XX--\r\n";
  for (uint32_t chunk : {0u, 7u, 11u}) {
    auto parser = Parse(text, chunk);
    ASSERT_EQ(result_, 0u) << "chunk " << chunk;
    ASSERT_EQ(parser->current_index, 2) << "chunk " << chunk;
    EXPECT_EQ(Body(parser->entities.Get(1)), "line one\r\nline two\r\n\r\n") << "chunk " << chunk;
    EXPECT_EQ(parser->entities.Get(1)->body_size, 22u) << "chunk " << chunk;
    EXPECT_EQ(Body(parser->entities.Get(2)), "PNG") << "chunk " << chunk;
    // The split message's own body is measured but not copied: nothing
    // reads it, and it would be the whole source again.
    EXPECT_EQ(parser->entities.Get(0)->body_size, text.size() - (sizeof kMixedHead - 1))
        << "chunk " << chunk;
    EXPECT_EQ(Body(parser->entities.Get(0)), "<missing>") << "chunk " << chunk;
    parser.reset();
    source_.Close();
  }
}

// A part that no delimiter ends runs to the end of its parent's bytes,
// less the line break there.
TEST_F(StructureParserTest, AnUnclosedLastPartRunsToTheEnd) {
  struct Row {
    std::string tail;  // after the last delimiter
    std::string body;  // the last part's body
  };
  const Row rows[] = {
      {"\r\nContent-Type: image/png\r\n\r\nPNG\r\nmore\r\n", "PNG\r\nmore"},
      {"\r\nContent-Type: image/png\r\n\r\nPNG", "PNG"},
      {"\r\nContent-Type: image/png\r\n\r\nPNG\n", "PNG"},
      {"\r\nContent-Type: image/png\r\n\r\nPNG\r\n\r\n", "PNG\r\n"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const std::string text =
        std::string(kMixedHead) + "--XX\r\nContent-Type: text/plain\r\n\r\nA\r\n--XX" + rows[i].tail;
    for (uint32_t chunk : {0u, 7u}) {
      auto parser = Parse(text, chunk);
      ASSERT_EQ(result_, 0u) << "row " << i;
      ASSERT_EQ(parser->current_index, 2) << "row " << i << " chunk " << chunk;
      EXPECT_EQ(Body(parser->entities.Get(1)), "A\r\n") << "row " << i << " chunk " << chunk;
      EXPECT_PRED_FORMAT2(BytesEqual, Body(parser->entities.Get(2)), rows[i].body)
          << "row " << i << " chunk " << chunk;
      EXPECT_EQ(parser->entities.Get(2)->body_size, rows[i].body.size()) << "row " << i;
      parser.reset();
      source_.Close();
    }
  }
  // In a nested multipart the parent's bytes end before the outer
  // delimiter, with the line break that precedes it.
  auto parser = Parse(std::string(kMixedHead) +
                      "--XX\r\nContent-Type: multipart/alternative; boundary=YY\r\n\r\n"
                      "--YY\r\nContent-Type: text/plain\r\n\r\nP\r\n\r\n"
                      "--XX--\r\n");
  ASSERT_EQ(result_, 0u);
  ASSERT_EQ(parser->current_index, 2);
  EXPECT_EQ(Body(parser->entities.Get(2)), "P\r\n");
}

TEST_F(StructureParserTest, HeaderBlocksAndMessageLevelValues) {
  auto parser = Parse(std::string(kMixedHead) +
                      "--XX\r\nSubject: inner\r\nFrom: inner@example.com\r\n"
                      "Content-Type: text/plain\r\n\r\nA\r\n--XX--\r\n");
  ASSERT_EQ(result_, 0u);
  EXPECT_STREQ(parser->subject.get(), "mixed");
  EXPECT_STREQ(parser->from_address.get(), "a@example.com");
  EXPECT_STREQ(parser->message_header_block.get(),
               std::string(kMixedHead).substr(0, sizeof kMixedHead - 5).c_str());
  EXPECT_STREQ(parser->entities.Get(0)->header_block.get(), parser->message_header_block.get());
  // The part's header block begins with the rest of the delimiter line.
  EXPECT_STREQ(parser->entities.Get(1)->header_block.get(),
               "\r\nSubject: inner\r\nFrom: inner@example.com\r\nContent-Type: text/plain");
}

TEST_F(StructureParserTest, MessageWithoutBlankLineIsAllHeader) {
  auto parser = Parse("Subject: only\r\nContent-Type: text/plain");
  ASSERT_EQ(result_, 0u);
  MimeEntity* root = parser->entities.Get(0);
  EXPECT_EQ(root->body_size, 0u);
  EXPECT_EQ(Body(root), "");
  EXPECT_STREQ(root->header_block.get(), "Subject: only\r\nContent-Type: text/plain");
}

TEST_F(StructureParserTest, SinglePartBodyIsNotDecoded) {
  auto parser = Parse("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\naGk=\r\n");
  ASSERT_EQ(result_, 0u);
  EXPECT_EQ(parser->entities.Get(0)->kind, 0x01u);
  EXPECT_EQ(Body(parser->entities.Get(0)), "aGk=\r\n");
}

TEST_F(StructureParserTest, OnlyTheFirstPartIsDecodedEarly) {
  struct Row {
    std::string encoding;
    std::string encoded;
  };
  const std::string plain = "Gr\xFC\xDF" "e = 3\r\nzweite Zeile";
  const Row rows[] = {
      {"quoted-printable", QuotedPrintableEncode(plain)},
      {"BASE64", Base64Encode(plain)},
      {"base64 \t", Base64Encode(plain)},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const std::string part = "Content-Type: text/plain\r\nContent-Transfer-Encoding: " +
                             rows[i].encoding + "\r\n\r\n" + rows[i].encoded;
    auto parser = Parse(std::string(kMixedHead) + "--XX\r\n" + part + "\r\n--XX\r\n" + part +
                        "\r\n--XX--\r\n");
    ASSERT_EQ(result_, 0u) << "row " << i;
    ASSERT_EQ(parser->current_index, 2) << "row " << i;
    MimeEntity* first = parser->entities.Get(1);
    EXPECT_EQ(first->kind, 0x09u) << "row " << i;
    const std::string decoded = Body(first);
    // The line break before the delimiter belongs to the part and decodes too.
    EXPECT_EQ(decoded.substr(0, plain.size()), plain) << "row " << i;
    EXPECT_EQ(first->body_size, decoded.size()) << "row " << i;
    EXPECT_EQ(parser->entities.Get(2)->kind, 0x01u) << "row " << i;
    EXPECT_EQ(Body(parser->entities.Get(2)), rows[i].encoded + "\r\n") << "row " << i;
    parser.reset();
    source_.Close();
  }
}

TEST_F(StructureParserTest, EmptySourceAndResetParser) {
  auto parser = Parse("");
  EXPECT_EQ(result_, 1u);
  EXPECT_EQ(parser->entity_count, 0);
  source_.Close();

  parser = Parse(std::string(kMixedHead) + "--XX\r\nContent-Type: text/plain\r\n\r\nA\r\n--XX--\r\n");
  ASSERT_EQ(parser->entity_count, 2);
  const std::string body_path = parser->entities.Get(1)->body_file.path();
  parser->ResetParser();
  EXPECT_EQ(parser->entity_count, 0);
  EXPECT_EQ(parser->current_index, 0);
  EXPECT_EQ(parser->source_file, nullptr);
  EXPECT_FALSE(parser->subject);
  EXPECT_FALSE(platform::FileExists(body_path.c_str()));
  EXPECT_TRUE(source_.IsOpen());  // forgotten, not closed
}

TEST_F(StructureParserTest, ClosedFilesAreRefused) {
  auto parser = MakeParser();
  EXPECT_EQ(parser->ParseMessage(), 1u);  // no source attached
  platform::File closed;
  parser->SetSourceFile(&closed);
  EXPECT_EQ(parser->ParseMessage(), 1u);
  parser->entities.Set(0, std::make_unique<MimeEntity>());
  EXPECT_EQ(parser->ParseEntity(closed, 0), 1u);
}

// Nested multiparts deeper than the bound stay leaves; the parse goes on
// with the parts after them.
TEST_F(StructureParserTest, NestingDepthIsBounded) {
  const int levels = MimeParser::kMaxMultipartDepth + 5;
  std::string text;
  std::string tail;
  for (int level = 0; level < levels; ++level) {
    // "x" ends every boundary, so none is a prefix of another.
    const std::string b = "b" + std::to_string(level) + "x";
    text += (level == 0 ? "" : "--b" + std::to_string(level - 1) + "x\r\n") +
            "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n";
    tail = "\r\n--" + b + "\r\nContent-Type: text/plain\r\n\r\nafter " + std::to_string(level) +
           "\r\n--" + b + "--\r\n" + tail;
  }
  text += "deepest\r\n" + tail;
  auto parser = Parse(text);
  ASSERT_EQ(result_, 0u);
  // The message and the levels below it down to the bound are split; the
  // container at the bound is a leaf; every split level also has its text
  // part after the nested one.
  const int split = MimeParser::kMaxMultipartDepth;
  EXPECT_EQ(parser->current_index + 1, split + 1 + split);
  int containers = 0;
  int texts = 0;
  for (int32_t i = 0; i <= parser->current_index; ++i) {
    const MimeEntity* e = parser->entities.Get(i);
    if (wfmime::EqualsNoCase(e->content_type.get(), "multipart")) ++containers;
    if (e->kind == 0x01) ++texts;
  }
  EXPECT_EQ(containers, split + 1);
  EXPECT_EQ(texts, split);
}

}  // namespace
}  // namespace wfmime_test
