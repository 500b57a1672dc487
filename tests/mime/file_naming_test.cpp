// The file-naming rules: names from a message made safe, unique
// temporary files, numbered copies, and the part-content copy.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mime/extracted_message.h"
#include "mime/file_naming.h"
#include "support/mime_test.h"

namespace wfmime_test {
namespace {

// Checks how names taken from messages become file names, and how files are created and copied
// under them. The two string functions, SafeFileName and CleanPartFileName, are tested without a
// fixture because they touch no files. The tests that write files use this fixture for its scratch
// directory dir_, where the source files lie. Copies under message names go to a separate
// ScratchDir, so its leftovers show exactly what a copy created.
class FileNamingTest : public MimeFileTest {};

TEST(SafeFileName, KeepsOnlyALastPathElement) {
  struct Row {
    const char* name;
    const char* safe;
  };
  // Forbidden characters are removed, not replaced, so the path elements run together:
  // "../../etc/passwd" keeps its four dots and loses three slashes. Trailing dots and spaces go as
  // well, and a name with nothing left becomes the fallback, as "..." shows. The device check
  // looks at the cleaned name up to its first dot and ignores a space before that dot: "nul/"
  // becomes "_nul" and "aux .tar.gz" gets its underscore. COM0 is not treated as a device, and a
  // leading space stays.
  const Row rows[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "....etcpasswd"},
      {"..\\..\\boot.ini", "....boot.ini"},
      {"C:\\Windows\\evil.exe", "CWindowsevil.exe"},
      {"\\\\server\\share\\x", "serversharex"},
      {"a*b?c|d\"e<f>g:h", "abcdefgh"},
      {"tab\there\r\n", "tabhere"},
      {".", "unkown.att"},
      {"..", "unkown.att"},
      {"/", "unkown.att"},
      {"", "unkown.att"},
      {nullptr, "unkown.att"},
      {"...", "unkown.att"},
      // trailing dots and spaces, which Windows would drop
      {"report.pdf. . ", "report.pdf"},
      {" lead.txt", " lead.txt"},
      // device names, with or without an extension, in any case
      {"NUL", "_NUL"},
      {"con.txt", "_con.txt"},
      {"Com1.log", "_Com1.log"},
      {"lpt9", "_lpt9"},
      {"aux .tar.gz", "_aux .tar.gz"},
      {"COM0", "COM0"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"nul/", "_nul"},
      {"Gr\xFC\xDF" "e.txt", "Gr\xFC\xDF" "e.txt"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    EXPECT_EQ(wfmime::SafeFileName(rows[i].name), rows[i].safe) << "row " << i;
  }
  // The second argument takes the place of the default name when nothing usable remains.
  EXPECT_EQ(wfmime::SafeFileName("..", "fallback.bin"), "fallback.bin");
}

// Unlike SafeFileName, this keeps trailing dots and spaces and device names, and it has no
// fallback: a name made up of the nine characters, or a null one, gives an empty string that the
// caller must be ready for.
TEST(CleanPartFileName, RemovesOnlyTheNineCharacters) {
  const struct {
    const char* name;
    const char* clean;
  } rows[] = {
      {"report.pdf", "report.pdf"},
      {"C::report.pdf", "Creport.pdf"},
      {"..\\..\\boot.ini", "....boot.ini"},
      {"a*b?c/d:e|f\"g<h>i", "abcdefghi"},
      {"\\*?/:|\"<>", ""},
      {"trailing. ", "trailing. "},
      {"NUL", "NUL"},
      {"", ""},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    EXPECT_EQ(wfmime::CleanPartFileName(rows[i].name), rows[i].clean) << "row " << i;
  }
  EXPECT_EQ(wfmime::CleanPartFileName(nullptr), "");
}

TEST_F(FileNamingTest, CreateTempFileInMakesUniqueWfiFiles) {
  char first[wfmime::kPathBufferSize];
  char second[wfmime::kPathBufferSize];
  // Both files are open at the same time, so the second call has to find a name that differs from
  // one in use.
  platform::File a = wfmime::CreateTempFileIn(dir_.path().c_str(), first);
  platform::File b = wfmime::CreateTempFileIn(dir_.path().c_str(), second);
  EXPECT_TRUE(a.IsOpen());
  EXPECT_TRUE(b.IsOpen());
  EXPECT_STRNE(first, second);
  // Skips the directory and the one separator after it, leaving the bare file name.
  const std::string name = std::string(first).substr(dir_.path().size() + 1);
  EXPECT_EQ(name.substr(0, 3), "WFI") << name;
  // Closed before they are deleted, because Windows can refuse to delete a file that is still
  // open.
  a.Close();
  b.Close();
  platform::FileDelete(first);
  platform::FileDelete(second);

  platform::File none = wfmime::CreateTempFileIn(dir_.Join("missing").c_str(), first);
  EXPECT_FALSE(none.IsOpen());
  // The buffer still held the first file's path before this call, so an empty string proves that a
  // failure clears it.
  EXPECT_STREQ(first, "");
}

TEST_F(FileNamingTest, CopiesAreNumberedOnCollision) {
  struct Row {
    const char* name;
    std::vector<std::string> present;
    const char* copy;
  };
  // The number goes before the last dot, hence "archive.tar(1).gz", and in front of a name without
  // a dot, as in "(1)README". It counts up until a name is free. Cleaning comes before the
  // collision test: "C:\\x\\y.txt" is first reduced to "Cxy.txt", which is present, and so becomes
  // "Cxy(1).txt". The fallback name is numbered in the same way.
  const std::vector<Row> rows = {
      {"a.txt", {}, "a.txt"},
      {"a.txt", {"a.txt", "a(1).txt"}, "a(2).txt"},
      {"report.pdf", {"report.pdf"}, "report(1).pdf"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar(1).gz"},
      {"README", {"README"}, "(1)README"},
      {"README", {"README", "(1)README"}, "(2)README"},
      {"../up.txt", {}, "..up.txt"},
      {"C:\\x\\y.txt", {"Cxy.txt"}, "Cxy(1).txt"},
      {"..", {"unkown.att"}, "unkown(1).att"},
  };
  WriteFileBytes(dir_.Join("source.bin"), "content");
  OwnFile("source.bin");
  for (size_t i = 0; i < rows.size(); ++i) {
    // A new directory for each row, so files of one row cannot cause collisions in the next.
    ScratchDir target;
    for (const std::string& name : rows[i].present) WriteFileBytes(target.Join(name), "old");
    char path[wfmime::kPathBufferSize];
    EXPECT_TRUE(wfmime::CopyToUniqueName(path, rows[i].name, dir_.Join("source.bin").c_str(),
                                         target.path().c_str()))
        << "row " << i;
    EXPECT_EQ(std::string(path), target.Join(rows[i].copy)) << "row " << i;
    EXPECT_EQ(ReadFileBytes(path), "content") << "row " << i;
    for (const std::string& name : rows[i].present) {
      // A collision must leave the older file's bytes alone. Each one is deleted after its check,
      // so the count below sees nothing but the new copy.
      EXPECT_EQ(ReadFileBytes(target.Join(name)), "old") << "row " << i << " " << name;
      platform::FileDelete(target.Join(name).c_str());
    }
    // Nothing landed outside the target directory.
    EXPECT_EQ(target.Leftovers().size(), 1u) << "row " << i;
    platform::FileDelete(path);
  }
}

TEST_F(FileNamingTest, TrailingSeparatorAndTooLongNames) {
  WriteFileBytes(dir_.Join("source.bin"), "x");
  OwnFile("source.bin");
  ScratchDir target;
  char path[wfmime::kPathBufferSize];
  // A directory that already ends in a separator must give the same path as one without, with no
  // doubled separator.
  ASSERT_TRUE(wfmime::CopyToUniqueName(path, "a.txt", dir_.Join("source.bin").c_str(),
                                       (target.path() + platform::kPathSeparator).c_str()));
  EXPECT_EQ(std::string(path), target.Join("a.txt"));
  platform::FileDelete(path);

  const std::string long_name(300, 'n');
  // The 300-character name is refused, not shortened, and the path buffer, which held the previous
  // copy's path, is cleared.
  EXPECT_FALSE(wfmime::CopyToUniqueName(path, long_name.c_str(), dir_.Join("source.bin").c_str(),
                                        target.path().c_str()));
  EXPECT_TRUE(target.Leftovers().empty());
  EXPECT_STREQ(path, "");
  // With no source to read, the call has to fail without leaving an empty target behind.
  EXPECT_FALSE(wfmime::CopyToUniqueName(path, "a.txt", dir_.Join("nothing").c_str(),
                                        target.path().c_str()));
  EXPECT_TRUE(target.Leftovers().empty());
}

TEST_F(FileNamingTest, CopyPartContentReplacesOrOverwrites) {
  WriteFileBytes(dir_.Join("content"), "new");
  WriteFileBytes(dir_.Join("target"), "old old");
  OwnFile("target");
  wfmime::ExtractedPart part;
  part.content = std::make_unique<wfmime::TempFile>();
  std::string content_path = dir_.Join("content");
  // Points the part at a prepared file by writing its path into the buffer; the extra byte copies
  // the terminating NUL.
  std::memcpy(part.content->path_buffer(), content_path.c_str(), content_path.size() + 1);
  for (bool replace : {true, false}) {
    // Written again in each pass because the first one leaves "new" behind. The old content is
    // longer on purpose: overwriting without cutting the file would give "new old".
    WriteFileBytes(dir_.Join("target"), "old old");
    wfmime::CopyPartContent(part, dir_.Join("target").c_str(), replace);
    EXPECT_EQ(ReadFileBytes(dir_.Join("target")), "new") << "replace " << replace;
  }
}

}  // namespace
}  // namespace wfmime_test
