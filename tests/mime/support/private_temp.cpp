/*
 * Points the process's system temporary directory at a fresh one for the whole gtest run and fails
 * the run if files are still in it at the end. A static initializer registers the environment, so
 * SetUp runs before the first test and TearDown after the last. SetUp fills g_private_temp, which
 * both public functions read; until then the path and the list of leftovers are empty.
 */
#include "support/private_temp.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/file.h"
#include "platform/temp_files.h"

namespace wfmime_test {

namespace {

std::string g_private_temp;

void SetTempEnvironment(const std::string& dir) {
#ifdef _WIN32
  _putenv_s("TMP", dir.c_str());
  _putenv_s("TEMP", dir.c_str());
#else
  setenv("TMPDIR", dir.c_str(), 1);
#endif
}

class PrivateTempEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string base;
    ASSERT_EQ(platform::SystemTempDirectory(base), platform::kOk);
    std::string marker;
    ASSERT_EQ(platform::CreateUniqueTempFile(base.c_str(), "MTS", marker), platform::kOk);
    // The marker file stays until the end: while it exists no other test
    // process can be given the same name, and so the same directory.
    marker_ = marker;
    std::string dir = marker + ".dir";
    ASSERT_EQ(platform::DirectoryCreate(dir.c_str()), platform::kOk) << dir;
    original_ = base;
    // The trailing separator must match the form SystemTempDirectory returns, since SetUp compares
    // the two strings exactly.
    g_private_temp = dir + platform::kPathSeparator;
    SetTempEnvironment(g_private_temp);
    std::string now;
    ASSERT_EQ(platform::SystemTempDirectory(now), platform::kOk);
    ASSERT_EQ(now, g_private_temp) << "the temporary directory did not follow the environment";
  }

  void TearDown() override {
    std::vector<std::string> left = SystemTempLeftovers();
    EXPECT_TRUE(left.empty()) << left.size() << " file(s) left in the system temporary directory, first "
                              << (left.empty() ? "" : left[0]);
    for (const std::string& name : left) {
      platform::FileDelete(platform::JoinPath(g_private_temp, name).c_str());
    }
    // The order matters: the directory must be empty before it can be removed, and the marker goes
    // last so that its name stays reserved until then.
    platform::DirectoryRemove(g_private_temp.c_str());
    SetTempEnvironment(original_);
    platform::FileDelete(marker_.c_str());
  }

 private:
  std::string original_;
  std::string marker_;
};

// gtest takes ownership of the environment object, so nothing here deletes it.
const bool g_registered = [] {
  ::testing::AddGlobalTestEnvironment(new PrivateTempEnvironment);
  return true;
}();

}  // namespace

const std::string& PrivateSystemTemp() { return g_private_temp; }

std::vector<std::string> SystemTempLeftovers() {
  std::vector<std::string> names;
  std::vector<std::string> files;
  if (!g_private_temp.empty()) platform::DirectoryList(g_private_temp.c_str(), names);
  // The tests' own scratch directories live here too; only files count.
  for (const std::string& name : names) {
    if (!platform::DirectoryExists(platform::JoinPath(g_private_temp, name).c_str())) {
      files.push_back(name);
    }
  }
  return files;
}

}  // namespace wfmime_test
