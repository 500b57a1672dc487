// The HTML parts directory: the page and its Content-ID parts, the
// rewriting of "cid:" references, directory naming, and that nothing is
// left once RemoveHtmlPartsDirectory has run or a build has failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mime/extract_message.h"
#include "mime/html_parts.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

using wfmime::HtmlPartsList;

// Turns message texts into HTML directories and compares what lands on disk with the returned
// list. Build extracts a text into dir_ and writes its directory under base_, leaving the results
// in message_ and list_ for the test to inspect. TearDown then removes that directory through
// list_ and expects base_ to be empty, so a test that makes further directories must remove them
// itself. The ReplaceAllQuoted rows at the end need no fixture, as they work on text in memory.
class HtmlPartsTest : public MimeFileTest {
 protected:
  // Extracts text and builds its directory under base_ (a directory of
  // its own, so the HTML directory can be looked at).
  uint32_t Build(const std::string& text) {
    // Each call starts from a fresh message, which lets NoPagePart call Build once per row.
    message_ = wfmime::CreateExtractedMessage();
    // EXPECT is needed here: ASSERT returns without a value, which a function returning uint32_t
    // does not allow.
    EXPECT_EQ(wfmime::ExtractMessage(message_.get(), text.c_str(), nullptr, dir_.path().c_str()),
              0u);
    return wfmime::BuildHtmlPartsDirectory(message_.get(), base_.path().c_str(), &list_);
  }

  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    // Follows the next links, so a comparison with Paths() also checks the list order: the page
    // first, then its parts.
    for (const wfmime::HtmlPartFile* e = list_.first(); e != nullptr; e = e->next) {
      paths.push_back(e->path);
    }
    return paths;
  }

  std::vector<std::string> Names(const std::string& directory) const {
    std::vector<std::string> names;
    platform::DirectoryList(directory.c_str(), names);
    // Sorting makes the result independent of the listing order. Expected lists must be written in
    // byte order, where "index(1).htm" precedes "index.htm" because '(' is 0x28 and '.' is 0x2E.
    std::sort(names.begin(), names.end());
    return names;
  }

  void TearDown() override {
    // Also runs when nothing was built, so removing an empty list has to return 0 as well.
    EXPECT_EQ(wfmime::RemoveHtmlPartsDirectory(list_, wfmime::kRemoveHtmlFiles), 0u);
    EXPECT_TRUE(list_.empty());
    EXPECT_TRUE(Names(base_.path()).empty()) << "left in the base: " << Names(base_.path()).size();
    // The message owns the extracted part files, so it has to go before the base class checks for
    // leftovers.
    message_.reset();
    MimeFileTest::TearDown();
  }

  ScratchDir base_;
  std::unique_ptr<wfmime::ExtractedMessage> message_;
  HtmlPartsList list_;
};

// The page is sent as quoted-printable, so a literal '=' in html must be written =3D. The line
// break added after html stays with the part, which is why the expected pages end in "\r\n". Each
// image must already end its own last line, because the next boundary is appended directly.
std::string Related(const std::string& html, const std::vector<std::string>& images) {
  std::string text =
      "Subject: page\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n"
      "--R\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
      html + "\r\n";
  for (const std::string& image : images) text += "--R\r\n" + image;
  return text + "--R--\r\n";
}

// name_header is joined straight onto "image/png", so it has to bring its own "; ". The id goes
// between angle brackets here, while content_id is later compared without them.
std::string Image(const std::string& id, const std::string& name_header, const std::string& data) {
  return "Content-Type: image/png" + name_header + "\r\nContent-ID: <" + id +
         ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + data + "\r\n";
}

TEST_F(HtmlPartsTest, RelatedMessageWithTwoImages) {
  // "aGVsbG8=" is "hello", "d29ybGQ=" is "world".
  ASSERT_EQ(Build(Related("<img src=3Dcid:one@x><img src=3D\"cid:two@x\"> CID:one@x cid:one@x",
                          {Image("one@x", "; name=\"one.png\"", "aGVsbG8="),
                           Image("two@x", "; name=\"two.png\"", "d29ybGQ=")})),
            0u);
  const std::string html_dir = base_.Join("HTML");
  EXPECT_EQ(Paths(), (std::vector<std::string>{platform::JoinPath(html_dir, "index.htm"),
                                               platform::JoinPath(html_dir, "one.png"),
                                               platform::JoinPath(html_dir, "two.png")}));
  // Reading the disk as well as the list catches a working file left beside the three expected
  // ones.
  EXPECT_EQ(Names(html_dir), (std::vector<std::string>{"index.htm", "one.png", "two.png"}));
  // Quotes added where missing, kept single where present; capitals untouched.
  EXPECT_EQ(ReadFileBytes(platform::JoinPath(html_dir, "index.htm")),
            "<img src=\"one.png\"><img src=\"two.png\"> CID:one@x \"one.png\"\r\n");
  EXPECT_EQ(ReadFileBytes(platform::JoinPath(html_dir, "one.png")), "hello");
  EXPECT_EQ(ReadFileBytes(platform::JoinPath(html_dir, "two.png")), "world");
  // The page is the part that refers to the others and carries no Content-ID here; the images do.
  EXPECT_FALSE(list_.first()->content_id);
  EXPECT_STREQ(list_.first()->next->content_id.get(), "one@x");
}

// The second part to claim a name gets "(1)" before the extension. The two contents differ so that
// the test can tell whether each reference leads to its own file.
TEST_F(HtmlPartsTest, TwoImagesWithOneFileName) {
  ASSERT_EQ(Build(Related("cid:a cid:b",
                          {Image("a", "; name=\"pic.png\"", "aGVsbG8="),
                           Image("b", "; name=\"pic.png\"", "d29ybGQ=")})),
            0u);
  const std::string html_dir = base_.Join("HTML");
  EXPECT_EQ(ReadFileBytes(platform::JoinPath(html_dir, "index.htm")),
            "\"pic.png\" \"pic(1).png\"\r\n");
  EXPECT_EQ(ReadFileBytes(platform::JoinPath(html_dir, "pic.png")), "hello");
  EXPECT_EQ(ReadFileBytes(platform::JoinPath(html_dir, "pic(1).png")), "world");
}

// The names of the parts are settled before the page's: the part keeps "index.htm" and the page
// moves to "index(1).htm". In the path name the backslashes are dropped and the dots stay, giving
// "....evil.png". A name of only ".." is replaced by "unkown.att", spelled that way.
TEST_F(HtmlPartsTest, PartNamedIndexAndHostileNames) {
  ASSERT_EQ(Build(Related("cid:i cid:e cid:d",
                          {Image("i", "; name=\"index.htm\"", "aGVsbG8="),
                           Image("e", "; name=\"..\\\\..\\\\evil.png\"", "d29ybGQ="),
                           Image("d", "; name=\"..\"", "d29ybGQ=")})),
            0u);
  const std::string html_dir = base_.Join("HTML");
  ASSERT_EQ(list_.size(), 4u);
  // The page stays first in the list even when it had to take another name.
  EXPECT_EQ(std::string(list_.first()->path), platform::JoinPath(html_dir, "index(1).htm"));
  // Every file stays inside the HTML directory.
  EXPECT_EQ(Names(html_dir),
            (std::vector<std::string>{"....evil.png", "index(1).htm", "index.htm", "unkown.att"}));
  EXPECT_EQ(ReadFileBytes(platform::JoinPath(html_dir, "index(1).htm")),
            "\"index.htm\" \"....evil.png\" \"unkown.att\"\r\n");
  // Looks one level up, where a ".." that took effect would have placed a file.
  EXPECT_EQ(Names(base_.path()), (std::vector<std::string>{"HTML"}));
}

// Builds several directories from one message, which shows that a build does not use up the
// extracted parts.
TEST_F(HtmlPartsTest, DirectoryNumberingAndRemoval) {
  const std::string text = Related("cid:a", {Image("a", "; name=\"a.png\"", "aGVsbG8=")});
  ASSERT_EQ(Build(text), 0u);
  HtmlPartsList second;
  ASSERT_EQ(wfmime::BuildHtmlPartsDirectory(message_.get(), base_.path().c_str(), &second), 0u);
  HtmlPartsList third;
  // A base given with its separator gives the same place.
  ASSERT_EQ(wfmime::BuildHtmlPartsDirectory(
                message_.get(), (base_.path() + platform::kPathSeparator).c_str(), &third),
            0u);
  EXPECT_EQ(Names(base_.path()), (std::vector<std::string>{"HTML", "HTML1", "HTML2"}));
  EXPECT_EQ(std::string(third.first()->path), platform::JoinPath(base_.Join("HTML2"), "index.htm"));
  EXPECT_EQ(wfmime::RemoveHtmlPartsDirectory(second, wfmime::kRemoveHtmlFiles), 0u);
  EXPECT_EQ(wfmime::RemoveHtmlPartsDirectory(third, wfmime::kRemoveHtmlFiles), 0u);
  // Each removal touches just the directory of its own list; the one held by list_ stays for
  // TearDown.
  EXPECT_EQ(Names(base_.path()), (std::vector<std::string>{"HTML"}));

  // Without file deletion the entries go, and the directory stays while it holds files.
  HtmlPartsList kept;
  // HTML still exists and HTML1 is free again, so this build takes HTML1.
  ASSERT_EQ(wfmime::BuildHtmlPartsDirectory(message_.get(), base_.path().c_str(), &kept), 0u);
  const std::vector<std::string> names = Names(base_.Join("HTML1"));
  EXPECT_EQ(wfmime::RemoveHtmlPartsDirectory(kept, 0), 0u);
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(Names(base_.Join("HTML1")), names);
  // The emptied list no longer knows these files, so the test deletes them by name. They must go
  // before the directory, and both before TearDown looks at base_.
  for (const std::string& name : names) {
    platform::FileDelete(platform::JoinPath(base_.Join("HTML1"), name).c_str());
  }
  platform::DirectoryRemove(base_.Join("HTML1").c_str());
}

TEST_F(HtmlPartsTest, NoPagePart) {
  struct Row {
    std::string text;
    uint32_t result;
  };
  // 255 is the number of kMimeNoHtmlPart. In the second row there is an HTML part, but its
  // attachment disposition keeps it from being taken as the page.
  const std::vector<Row> rows = {
      {"Subject: plain\r\n\r\nno parts", 255},
      {"Content-Type: multipart/mixed; boundary=M\r\n\r\n--M\r\nContent-Type: text/html\r\n"
       "Content-Disposition: attachment\r\n\r\n<b>x</b>\r\n--M--\r\n",
       255},
      {"Content-Type: multipart/mixed; boundary=M\r\n\r\n--M\r\nContent-Type: text/plain\r\n\r\n"
       "x\r\n--M--\r\n",
       255},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(Build(rows[i].text), rows[i].result) << "row " << i;
    EXPECT_TRUE(list_.empty()) << "row " << i;
    EXPECT_TRUE(Names(base_.path()).empty()) << "row " << i;
    message_.reset();
  }
  // Without a message the result is 6, the number of kMimeInvalidRecord, and not 255.
  EXPECT_EQ(wfmime::BuildHtmlPartsDirectory(nullptr, base_.path().c_str(), &list_), 6u);
}

// A build that fails after making its directory leaves no directory.
TEST_F(HtmlPartsTest, FailedBuildRemovesItsDirectory) {
  // Room for "HTML" in the base, none for a working file inside it.
  std::string base = base_.path();
  base += platform::kPathSeparator;
  // Pads the base to kMaxPath - 9 characters. A separator and "HTML" bring it to kMaxPath - 4, too
  // long for another separator and a file name. The path of base_ must be shorter than kMaxPath -
  // 9, or the unsigned subtraction wraps.
  base += std::string(platform::kMaxPath - 9 - base.size(), 'd');
  ASSERT_EQ(platform::DirectoryCreate(base.c_str()), platform::kOk);
  // Build is not used because it would pass base_ itself instead of the long directory.
  message_ = wfmime::CreateExtractedMessage();
  ASSERT_EQ(wfmime::ExtractMessage(message_.get(),
                                   Related("cid:a", {Image("a", "; name=\"a.png\"", "aGVsbG8=")}).c_str(),
                                   nullptr, dir_.path().c_str()),
            0u);
  EXPECT_EQ(wfmime::BuildHtmlPartsDirectory(message_.get(), base.c_str(), &list_), 256u);
  EXPECT_TRUE(list_.empty());
  // The caller's base must survive the failure, empty; only the directory made inside it goes.
  EXPECT_TRUE(Names(base).empty());
  // The long directory lies inside base_ and would fail the check in TearDown.
  platform::DirectoryRemove(base.c_str());

  // A base that does not exist makes nothing.
  EXPECT_EQ(wfmime::BuildHtmlPartsDirectory(message_.get(), base_.Join("missing").c_str(), &list_),
            256u);
}

TEST_F(HtmlPartsTest, RealRelatedMessage) {
  ASSERT_EQ(Build(FixtureBytes("hunnysoft--m1006.eml")), 0u);
  const std::string page = ReadFileBytes(list_.first()->path);
  // The filename parameters carried a Windows path; only the names are used.
  EXPECT_NE(page.find("SRC=\"nsmailV0.png\""), std::string::npos) << Printable(page);
  EXPECT_NE(page.find("SRC=\"nsmailNM.png\""), std::string::npos) << Printable(page);
  EXPECT_EQ(page.find("cid:"), std::string::npos);
  // The page and its two images.
  EXPECT_EQ(list_.size(), 3u);
}

TEST(ReplaceAllQuoted, Rows) {
  struct Row {
    const char* text;
    const char* search;
    const char* replacement;
    const char* result;
  };
  // Each side gets a quote only if it lacks one, so the row with just an opening quote gains the
  // closing one. In "cid:acid:a" the replacement equals the search text: the search has to
  // continue behind the inserted text, or it would find its own output again. An empty replacement
  // still leaves a pair of quotes.
  const Row rows[] = {
      {"src=cid:a>", "cid:a", "a.png", "src=\"a.png\">"},
      {"src=\"cid:a\">", "cid:a", "a.png", "src=\"a.png\">"},
      {"cid:a", "cid:a", "a.png", "\"a.png\""},
      {"\"cid:a x", "cid:a", "a.png", "\"a.png\" x"},
      {"cid:acid:a", "cid:a", "cid:a", "\"cid:a\"\"cid:a\""},
      {"CID:a", "cid:a", "a.png", "CID:a"},
      {"none", "cid:a", "a-very-long-name.png", "none"},
      {"cid:abc", "cid:abc", "", "\"\""},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    wfbase::ByteText text = wfbase::ByteText::Copy(rows[i].text);
    EXPECT_EQ(wfmime::ReplaceAllQuoted(text, rows[i].search, rows[i].replacement), 0u) << "row " << i;
    EXPECT_STREQ(text.get(), rows[i].result) << "row " << i;
  }
  wfbase::ByteText text = wfbase::ByteText::Copy("x");
  // Holds no text at all, which is refused with 1, as are a null search, a null replacement and an
  // empty search.
  wfbase::ByteText none;
  EXPECT_EQ(wfmime::ReplaceAllQuoted(none, "a", "b"), 1u);
  EXPECT_EQ(wfmime::ReplaceAllQuoted(text, nullptr, "b"), 1u);
  EXPECT_EQ(wfmime::ReplaceAllQuoted(text, "a", nullptr), 1u);
  EXPECT_EQ(wfmime::ReplaceAllQuoted(text, "", "b"), 1u);
}

}  // namespace
}  // namespace wfmime_test
