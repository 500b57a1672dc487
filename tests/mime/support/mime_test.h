// The base of the MIME tests that touch files: a private scratch
// directory for the parser, and a check after every test that neither it
// nor the system temporary directory holds a file any more.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/extracted_message.h"
#include "mime/mime_parser.h"
#include "support/private_temp.h"
#include "support/test_files.h"

namespace wfmime_test {

class MimeFileTest : public ::testing::Test {
 protected:
  // A parser whose scratch files go to dir_.
  std::unique_ptr<wfmime::MimeParser> MakeParser(uint32_t chunk_size = 0) {
    auto parser = std::make_unique<wfmime::MimeParser>();
    parser->SetTempDirectory(dir_.path().c_str());
    if (chunk_size != 0) parser->SetChunkSize(chunk_size);
    return parser;
  }

  // A file in dir_ holding bytes, open for reading and writing at 0.
  platform::File InputFile(const std::string& bytes, const std::string& name = "input.bin") {
    WriteFileBytes(dir_.Join(name), bytes);
    OwnFile(name);
    return OpenReadWrite(dir_.Join(name));
  }

  // A part whose content file (a scratch file of dir_, closed) holds
  // content, its size set to match.
  std::unique_ptr<wfmime::ExtractedPart> MakePart(const std::string& content);

  // Removes a file the test made itself.
  void RemoveOwn(const std::string& name) { platform::FileDelete(dir_.Join(name).c_str()); }

  void TearDown() override {
    for (const std::string& own : own_files_) RemoveOwn(own);
    std::vector<std::string> left = dir_.Leftovers();
    EXPECT_TRUE(left.empty()) << left.size() << " file(s) left in the scratch directory, first "
                              << (left.empty() ? "" : left[0]);
    std::vector<std::string> system_left = SystemTempLeftovers();
    EXPECT_TRUE(system_left.empty()) << system_left.size()
                                     << " file(s) left in the system temporary directory, first "
                                     << (system_left.empty() ? "" : system_left[0]);
  }

  // Files the test writes itself (inputs), removed before the leak check.
  void OwnFile(const std::string& name) { own_files_.push_back(name); }

  ScratchDir dir_;
  std::vector<std::string> own_files_;
};

}  // namespace wfmime_test
