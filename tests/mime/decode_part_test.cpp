// DecodePart: the choice of decoder, the replacement of the content file,
// and the uuencode begin/end handling.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/decode_part.h"
#include "mime/extracted_message.h"
#include "mime/mime_entity.h"
#include "support/encoders.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::DecodePart;
using wfmime::ExtractedPart;

class DecodePartTest : public MimeFileTest {
 protected:
  // A part holding content, with the transfer encoding and subtype given
  // (none where null).
  std::unique_ptr<ExtractedPart> MakePart(const std::string& content, const char* encoding,
                                          const char* subtype = nullptr) {
    // The qualifier is needed: this MakePart hides the inherited one, so an unqualified call with
    // a single argument would not compile.
    std::unique_ptr<ExtractedPart> part = MimeFileTest::MakePart(content);
    // A null encoding leaves the field unset, which is a different case from an empty string. The
    // table below tries both.
    if (encoding != nullptr) part->transfer_encoding = wfbase::ByteText::Copy(encoding);
    if (subtype != nullptr) part->subtype = wfbase::ByteText::Copy(subtype);
    return part;
  }

  static std::string Content(const ExtractedPart& part) { return ReadFileBytes(part.content_path()); }
};

TEST_F(DecodePartTest, EncodingsAreChosenWithoutCaseOrTrailingBlanks) {
  // The result and the decoded flag are separate columns because 0 does not imply decoding: "7bit"
  // and "8BIT" return 0 and change nothing, while names not recognised return 1.
  struct Row {
    const char* encoding;
    // In "#86)C" the '#' is 35 - 32 = 3 bytes. The rest gives the values 24, 22, 9 and 35, whose
    // 24 bits are 97, 98 and 99, or "abc". In the quoted-printable row "=3D" is '=' and the "="
    // before the line break joins the lines, giving "a=bc".
    std::string content;
    uint32_t result;
    bool decoded;
    std::string after;
  };
  const Row rows[] = {
      {"base64", "SGVsbG8=\r\n", 0, true, "Hello"},
      {"BASE64", "SGVsbG8=\r\n", 0, true, "Hello"},
      {"Quoted-Printable", "a=3Db=\r\nc", 0, true, "a=bc"},
      {"quoted-printable", "Caf=E9", 0, true, "Caf\xE9"},
      {"x-uuencode", "begin 644 f.txt\r\n#86)C\r\n`\r\nend\r\n", 0, true, "abc"},
      {"X-UUENCODE", "#86)C\r\n`\r\n", 0, true, "abc"},  // no begin line: data from the start
      {"7bit", "SGVsbG8=", 0, false, "SGVsbG8="},
      {"8BIT", "SGVsbG8=", 0, false, "SGVsbG8="},
      {"binary", "SGVsbG8=", 1, false, "SGVsbG8="},
      {"base64 ", "SGVsbG8=", 0, true, "Hello"},  // trailing blanks are no part of the name
      {"Base64\t \t", "SGVsbG8=", 0, true, "Hello"},
      {"quoted-printable ", "a=3Db", 0, true, "a=b"},
      {"uuencode", "begin 644 f.txt\r\n#86)C\r\n`\r\nend\r\n", 0, true, "abc"},
      {"UUencode ", "#86)C\r\n`\r\n", 0, true, "abc"},
      {" base64", "SGVsbG8=", 1, false, "SGVsbG8="},
      {"base64x", "SGVsbG8=", 1, false, "SGVsbG8="},
      {"x-uu", "SGVsbG8=", 1, false, "SGVsbG8="},
      {"", "SGVsbG8=", 1, false, "SGVsbG8="},
      {nullptr, "SGVsbG8=", 1, false, "SGVsbG8="},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    std::unique_ptr<ExtractedPart> part = MakePart(rows[i].content, rows[i].encoding);
    // Copied before the call, because a successful decoding gives the part a different file.
    const std::string encoded_path = part->content_path();
    EXPECT_EQ(DecodePart(part.get(), dir_.path().c_str()), rows[i].result) << "row " << i;
    EXPECT_PRED_FORMAT2(BytesEqual, Content(*part), rows[i].after) << "row " << i;
    EXPECT_EQ(part->size, rows[i].after.size()) << "row " << i;
    EXPECT_EQ((part->kind & wfmime::kEntityDecoded) != 0, rows[i].decoded) << "row " << i;
    // Only a decoded part has its file replaced. For the other rows the content check above shows
    // that the original is still there.
    if (rows[i].decoded) {
      EXPECT_FALSE(platform::FileExists(encoded_path.c_str())) << "row " << i << ": the encoded file is deleted";
      EXPECT_NE(encoded_path, part->content_path()) << "row " << i;
    }
  }
}

TEST_F(DecodePartTest, ASecondCallDoesNothing) {
  // The decoded text "QUJD" is itself valid base64 for "ABC", so a second decoding would be
  // visible in the content.
  std::unique_ptr<ExtractedPart> part = MakePart("UVVKRA==", "base64");
  ASSERT_EQ(DecodePart(part.get(), dir_.path().c_str()), 0u);
  ASSERT_EQ(Content(*part), "QUJD");
  const std::string path = part->content_path();
  EXPECT_EQ(DecodePart(part.get(), dir_.path().c_str()), 0u);
  EXPECT_EQ(Content(*part), "QUJD");
  // An unchanged path shows that no new file was made either.
  EXPECT_EQ(path, part->content_path());
}

TEST_F(DecodePartTest, NullPartAndMissingContent) {
  EXPECT_EQ(DecodePart(nullptr, nullptr), 1u);
  // This part has an encoding but no content file, so there is nothing to decode and the call
  // returns 0.
  ExtractedPart empty;
  empty.transfer_encoding = wfbase::ByteText::Copy("base64");
  EXPECT_EQ(DecodePart(&empty, dir_.path().c_str()), 0u);
  EXPECT_EQ(empty.kind, 0u);

  // A content file that cannot be opened leaves the part as it is.
  std::unique_ptr<ExtractedPart> part = MakePart("QUJD", "base64");
  platform::FileDelete(part->content_path());
  // The result is 0 here too, so a caller has to look at the decoded flag to learn whether the
  // content was decoded. The size stays at the 4 encoded bytes.
  EXPECT_EQ(DecodePart(part.get(), dir_.path().c_str()), 0u);
  EXPECT_EQ(part->kind, 0u);
  EXPECT_EQ(part->size, 4u);
}

TEST_F(DecodePartTest, NoScratchFileLeavesThePartEncoded) {
  std::unique_ptr<ExtractedPart> part = MakePart("QUJD", "base64");
  const std::string path = part->content_path();
  // The directory does not exist, so the output file cannot be created. That must fail before the
  // encoded file is touched.
  EXPECT_EQ(DecodePart(part.get(), dir_.Join("missing-dir").c_str()), 1u);
  EXPECT_EQ(part->content_path(), path);
  EXPECT_EQ(Content(*part), "QUJD");
  EXPECT_EQ(part->kind, 0u);
}

TEST_F(DecodePartTest, NullDirectoryMeansTheSystemOne) {
  std::unique_ptr<ExtractedPart> part = MakePart("QUJD", "base64");
  ASSERT_EQ(DecodePart(part.get(), nullptr), 0u);
  const std::string path = part->content_path();
  // Comparing only the first characters checks that the new file's path begins with the system
  // directory.
  EXPECT_EQ(path.compare(0, PrivateSystemTemp().size(), PrivateSystemTemp()), 0) << path;
}

TEST_F(DecodePartTest, UuencodedPartSkipsTheTextBeforeBeginAndIsCutAtEnd) {
  // The data has text on both sides of the encoded block, and neither may reach the output. At 49
  // bytes the content is longer than the 45 that a usual full line carries.
  const std::string data = "Here is the file you asked for.\r\n\r\n"
                           "begin 644 notes.txt\r\n" +
                           UuencodeLines("Hello, uuencoded world! This line is long enough.") +
                           "end\r\nand some text after it\r\n";
  std::unique_ptr<ExtractedPart> part = MakePart(data, "x-uuencode");
  EXPECT_EQ(DecodePart(part.get(), dir_.path().c_str()), 0u);
  EXPECT_EQ(Content(*part), "Hello, uuencoded world! This line is long enough.");
  EXPECT_EQ(part->size, 49u);
}

TEST_F(DecodePartTest, UuencodedNameLongerThanAPathStillFindsTheData) {
  // The name must be skipped to its line end even though it is too long to store. The next line is
  // a single blank, which stands for a length of 0; it adds nothing, and decoding goes on to
  // "xyz".
  const std::string data = "begin 644 " + std::string(600, 'n') + "\r\n \r\n" + UuencodeLines("xyz") + "end\r\n";
  std::unique_ptr<ExtractedPart> part = MakePart(data, "x-uuencode");
  EXPECT_EQ(DecodePart(part.get(), dir_.path().c_str()), 0u);
  EXPECT_EQ(Content(*part), "xyz");
}

TEST_F(DecodePartTest, UnusableBeginLinesLeaveThePartEncoded) {
  // A missing begin line is accepted, as the table of encodings shows, but one that is present has
  // to be complete. These fail and the content stays as it was.
  const std::string rows[] = {
      "begin 644\r\n#86)C\r\n",          // no name: the CR right after the mode
      "begin 644 name-without-line-end",  // no CR after the name
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    std::unique_ptr<ExtractedPart> part = MakePart(rows[i], "x-uuencode");
    EXPECT_EQ(DecodePart(part.get(), dir_.path().c_str()), 1u) << "row " << i;
    EXPECT_EQ(Content(*part), rows[i]) << "row " << i;
    EXPECT_EQ(part->kind, 0u) << "row " << i;
  }
}

TEST_F(DecodePartTest, BinHexByEncodingOrBySubtype) {
  BinHexFile file;
  file.data_fork = "mac data";
  const std::string encoded = BinHexEncode(file);
  struct Row {
    const char* encoding;
    const char* subtype;
  };
  // Either field is enough, in any case of letters. The last row shows that an unknown encoding,
  // which alone would give 1, does not keep the subtype from choosing the decoder.
  const Row rows[] = {{"mac-binhex40", nullptr}, {"MAC-BinHex40", nullptr}, {nullptr, "mac-binhex40"},
                      {"x-other", "Mac-BinHex40"}};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    std::unique_ptr<ExtractedPart> part = MakePart(encoded, rows[i].encoding, rows[i].subtype);
    EXPECT_EQ(DecodePart(part.get(), dir_.path().c_str()), 0u) << "row " << i;
    EXPECT_EQ(Content(*part), "mac data") << "row " << i;
    EXPECT_TRUE(part->kind & wfmime::kEntityDecoded) << "row " << i;
  }
}

}  // namespace
}  // namespace wfmime_test
