/*
 * Gives the MIME tests scratch directories, whole-file reads and writes, fixture access and a byte
 * comparison with readable failures. A ScratchDir owns its directory from constructor to
 * destructor, and tests reach files in it through Join. Reads by path go through ReadFileBytes,
 * which opens the file and lets ReadRest drain it; BytesEqual renders its excerpts with Printable.
 */
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "platform/temp_files.h"

namespace wfmime_test {

namespace {
// The marker is deleted once the directory exists, so its name may be handed out again; the
// counter still keeps directory names in this process apart.
std::atomic<int> g_dir_counter{0};
}

ScratchDir::ScratchDir() {
  std::string base;
  EXPECT_EQ(platform::SystemTempDirectory(base), platform::kOk);
  // Unique per process and per test: a unique file name, turned into a
  // directory of the same name with a suffix.
  std::string marker;
  EXPECT_EQ(platform::CreateUniqueTempFile(base.c_str(), "MTD", marker), platform::kOk);
  path_ = marker + ".d" + std::to_string(g_dir_counter++);
  EXPECT_EQ(platform::DirectoryCreate(path_.c_str()), platform::kOk) << path_;
  platform::FileDelete(marker.c_str());
}

ScratchDir::~ScratchDir() {
  // FileDelete does not remove directories, so a test that makes subdirectories has to remove them
  // itself before this runs.
  for (const std::string& name : Leftovers()) platform::FileDelete(Join(name).c_str());
  platform::DirectoryRemove(path_.c_str());
}

std::string ScratchDir::Join(const std::string& name) const { return platform::JoinPath(path_, name); }

std::vector<std::string> ScratchDir::Leftovers() const {
  std::vector<std::string> names;
  platform::DirectoryList(path_.c_str(), names);
  return names;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  platform::File file;
  ASSERT_EQ(platform::File::Open(path.c_str(), platform::FileAccess::Write,
                                 platform::FileDisposition::CreateAlways, platform::FileShare::None,
                                 platform::FileAttribute::Normal, file),
            platform::kOk)
      << path;
  // A fatal assertion returns from this helper but not from the calling test, which carries on.
  ASSERT_EQ(file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())), platform::kOk);
}

std::string ReadFileBytes(const std::string& path) {
  platform::File file;
  if (platform::File::Open(path.c_str(), platform::FileAccess::Read,
                           platform::FileDisposition::OpenExisting, platform::FileShare::All,
                           platform::FileAttribute::Normal, file) != platform::kOk) {
    return "<missing>";
  }
  return ReadRest(file);
}

platform::File OpenReadWrite(const std::string& path) {
  platform::File file;
  EXPECT_EQ(platform::File::Open(path.c_str(), platform::FileAccess::ReadWrite,
                                 platform::FileDisposition::OpenExisting, platform::FileShare::None,
                                 platform::FileAttribute::Normal, file),
            platform::kOk)
      << path;
  return file;
}

// End of file and a read error both end the loop, so after an error the caller gets the bytes read
// up to then.
std::string ReadRest(platform::File& file) {
  std::string out;
  char buffer[65536];
  for (;;) {
    uint32_t got = 0;
    if (file.Read(buffer, sizeof buffer, got) != platform::kOk || got == 0) break;
    out.append(buffer, got);
  }
  return out;
}

std::string FixturePath(const std::string& name) {
  std::string path = std::string(WF_MIME_FIXTURES) + "/" + name;
#ifdef _WIN32
  // The build tree's Unix path, seen through Wine's drive for the root.
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  path = "Z:" + path;
#endif
  return path;
}

std::string FixtureBytes(const std::string& name) { return ReadFileBytes(FixturePath(name)); }

std::string Printable(const std::string& bytes) {
  std::string out;
  // The unsigned type keeps 0xE9 from being sign-extended, which would print as FFFFFFE9 instead
  // of E9.
  for (unsigned char c : bytes) {
    // The backslash is escaped as well, so the text \x41 in the data cannot be mistaken for an
    // escaped byte: it comes out as \x5Cx41.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace wfmime_test

namespace wfmime_test {

::testing::AssertionResult BytesEqual(const char* actual_expression, const char* expected_expression,
                                      const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // Around the first difference only: a failure message is no dump.
  const size_t from = at > 20 ? at - 20 : 0;
  // When one string is a prefix of the other, the difference is at the shorter length. Neither
  // substr can start out of range, because from is at most at, and at is at most either size. A
  // difference at byte 50 shows up to 60 bytes starting at 30.
  return ::testing::AssertionFailure()
         << actual_expression << " differs from " << expected_expression << " at byte " << at
         << " (sizes " << actual.size() << " and " << expected.size() << ")\n  actual:   ..."
         << Printable(actual.substr(from, 60)) << "\n  expected: ..." << Printable(expected.substr(from, 60));
}

}  // namespace wfmime_test
