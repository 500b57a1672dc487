// Helpers for the platform tests: a scratch directory per test, removed
// with everything in it afterwards, and whole-file read/write.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/file.h"
#include "platform/temp_files.h"

namespace wftest {

inline unsigned long ProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// True when the Windows build runs under Wine.
inline bool RunningUnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Removes path, a file or a directory tree. True when nothing is left.
inline bool RemoveTree(const std::string& path) {
  if (platform::FileExists(path.c_str())) return platform::FileDelete(path.c_str()) == platform::kOk;
  if (!platform::DirectoryExists(path.c_str())) return true;
  std::vector<std::string> names;
  platform::DirectoryList(path.c_str(), names);
  for (const std::string& name : names) RemoveTree(platform::JoinPath(path, name));
  return platform::DirectoryRemove(path.c_str()) == platform::kOk;
}

// A fresh directory under the system temporary directory for one test.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    std::string tmp;
    EXPECT_EQ(platform::SystemTempDirectory(tmp), platform::kOk);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "wfplat-" + std::to_string(ProcessId()) + "-" +
                       std::to_string(counter.fetch_add(1)) + "-" +
                       (info != nullptr ? info->name() : "x");
    path_ = platform::JoinPath(tmp, name);
    RemoveTree(path_);
    EXPECT_EQ(platform::DirectoryCreate(path_.c_str()), platform::kOk) << path_;
  }
  ~ScratchDir() { EXPECT_TRUE(RemoveTree(path_)) << "could not remove " << path_; }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return platform::JoinPath(path_, name); }

 private:
  std::string path_;
};

// What follows the last separator of a path.
inline std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

inline platform::ErrorCode WriteWholeFile(const std::string& path, const std::string& data) {
  platform::File f;
  platform::ErrorCode code =
      platform::File::Open(path.c_str(), platform::FileAccess::Write,
                           platform::FileDisposition::CreateAlways, platform::FileShare::All,
                           platform::FileAttribute::Normal, f);
  if (code != platform::kOk) return code;
  return f.Write(data.data(), static_cast<uint32_t>(data.size()));
}

// The file's bytes, or "<error N>" when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  platform::File f;
  platform::ErrorCode code =
      platform::File::Open(path.c_str(), platform::FileAccess::Read,
                           platform::FileDisposition::OpenExisting, platform::FileShare::All,
                           platform::FileAttribute::Normal, f);
  if (code != platform::kOk) return "<error " + std::to_string(code) + ">";
  std::string out;
  char buffer[4096];
  for (;;) {
    uint32_t got = 0;
    code = f.Read(buffer, sizeof buffer, got);
    if (code != platform::kOk) return "<error " + std::to_string(code) + ">";
    if (got == 0) break;
    out.append(buffer, got);
  }
  return out;
}

}  // namespace wftest
