// The scratch files of encoded words: every base64 word with text is
// decoded through one "~SY" file of its own in the system temporary
// directory, made and deleted again before the decode returns; Q words,
// plain text, empty B words and other encodings make none. Watched through
// the mapped scratch buffer's file hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/header_value.h"
#include "mime/mapped_scratch_buffer.h"
#include "platform/file.h"
#include "support/private_temp.h"

namespace wfmime_test {
namespace {

struct FileEvent {
  std::string path;
  bool deleted;
  bool exists;  // whether the file was there when the hook was called
};

std::vector<FileEvent>* g_events = nullptr;

void Record(const char* path, bool deleted) {
  g_events->push_back({path, deleted, platform::FileExists(path)});
}

class EncodedWordFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events = &events_;
    wfmime::MappedScratchBuffer::SetFileHook(&Record);
  }
  void TearDown() override {
    wfmime::MappedScratchBuffer::SetFileHook(nullptr);
    g_events = nullptr;
  }
  std::vector<FileEvent> events_;
};

struct WordRow {
  std::string value;
  std::string decoded;
  size_t b_words;  // base64 words with text: one file each
};

const WordRow kRows[] = {
    {"=?utf-8?B?SGVsbG8=?= and =?utf-8?B?V29ybGQ=?=", "Hello and World", 2},
    {"=?iso-2022-jp?B?GyRCJUYlOSVIGyhC?=", "\x1b$B%F%9%H\x1b(B", 1},
    {"Re: =?iso-8859-1?B?Q2Fm6Q==?= =?utf-8?Q?fin?= end", "Re: Caf\xE9 fin end", 1},
    {"=?iso-8859-1?Q?Caf=E9_au_lait?=", "Caf\xE9 au lait", 0},
    {"=?shift_jis?Q?=83e=83X=83g?= =?UTF-8?q?a=5Fb?=", "\x83" "e\x83X\x83g a_b", 0},
    {"Quarterly figures, plain text", "Quarterly figures, plain text", 0},
    {"=?utf-8?B?" "?=gone", "gone", 0},  // an empty text decodes to nothing
    {"=?utf-8?X?abc?= kept", "=?utf-8?X?abc?= kept", 0},  // another encoding stays
};

TEST_F(EncodedWordFilesTest, OneSyFilePerBase64WordAndNoneOtherwise) {
  const std::string& temp = PrivateSystemTemp();
  ASSERT_FALSE(temp.empty());
  for (const WordRow& row : kRows) {
    events_.clear();
    std::string copy = row.value;
    char* value = &copy[0];
    // The engine's way in: DecodeHeaderString, as for envelope strings.
    EXPECT_EQ(wfmime::DecodeHeaderString(&value, wfmime::kHeaderStripLineBreaks), 1) << row.value;
    EXPECT_EQ(std::string(value), row.decoded) << row.value;

    ASSERT_EQ(events_.size(), 2 * row.b_words) << row.value;
    for (size_t i = 0; i < row.b_words; ++i) {
      const FileEvent& made = events_[2 * i];
      const FileEvent& gone = events_[2 * i + 1];
      EXPECT_FALSE(made.deleted);
      EXPECT_TRUE(made.exists) << made.path;
      EXPECT_EQ(made.path.compare(0, temp.size(), temp), 0) << made.path;
      EXPECT_EQ(made.path.substr(temp.size(), 3), "~SY") << made.path;
      EXPECT_TRUE(gone.deleted);
      EXPECT_EQ(gone.path, made.path);
      EXPECT_FALSE(gone.exists) << gone.path;
    }
    EXPECT_TRUE(SystemTempLeftovers().empty()) << row.value;
  }
}

// The parser's own header walk goes the same way: the B words of Subject,
// From and To each make one file.
TEST_F(EncodedWordFilesTest, HeaderValuesOfEveryModeMakeOneFilePerWord) {
  std::string subject = "=?utf-8?B?w6l0w6k=?= =?utf-8?B?w6l0w6k=?= =?utf-8?Q?x?=";
  std::string name = "\"=?iso-8859-1?B?TfxsbGVy?=\" ";
  EXPECT_EQ(wfmime::DecodeHeaderValue(&subject[0], wfmime::kHeaderStripLineBreaks), 1);
  EXPECT_EQ(wfmime::DecodeHeaderValue(&name[0], wfmime::kHeaderTrim), 1);
  EXPECT_STREQ(subject.c_str(), "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 x");
  EXPECT_STREQ(name.c_str(), "M\xFCller");
  ASSERT_EQ(events_.size(), 6u);
  for (size_t i = 0; i < events_.size(); ++i) {
    EXPECT_EQ(events_[i].deleted, i % 2 == 1) << i;
    EXPECT_EQ(events_[i].exists, i % 2 == 0) << events_[i].path;
  }
  EXPECT_TRUE(SystemTempLeftovers().empty());
}

}  // namespace
}  // namespace wfmime_test
