// Files for the MIME tests: a private temporary directory per test that
// must be empty again when the test ends (every temporary file is deleted
// by its owner), and small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"

namespace wfmime_test {

// A new empty directory under the system temporary directory, removed in
// the destructor. Files still in it then are a leak: Leftovers() names
// them for an assertion before the directory goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(const std::string& name) const;
  std::vector<std::string> Leftovers() const;

 private:
  std::string path_;
};

// Writes bytes to path (created or truncated).
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The whole file, or "<missing>" when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Opens path for reading and writing, unshared, at offset 0.
platform::File OpenReadWrite(const std::string& path);
// The rest of an open file from its current position.
std::string ReadRest(platform::File& file);

// A fixture file's bytes (tests/fixtures/mime/name).
std::string FixtureBytes(const std::string& name);
std::string FixturePath(const std::string& name);

// A printable rendering of bytes for failure messages.
std::string Printable(const std::string& bytes);

// For EXPECT_PRED_FORMAT2: equal bytes, or a message showing the first
// difference.
::testing::AssertionResult BytesEqual(const char* actual_expression, const char* expected_expression,
                                      const std::string& actual, const std::string& expected);

}  // namespace wfmime_test
