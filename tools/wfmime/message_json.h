// The extracted message as JSON, with what wfmime did to each part.
#pragma once

#include <string>
#include <vector>

#include "mime/extracted_message.h"
#include "mime/html_parts.h"

namespace wfmime_tool {

// What was done to one part, in part order.
struct PartReport {
  bool decoded = false;
  uint32_t decode_result = 0;
  std::string sha256;   // of the content file after decoding; "" when not decoded
  std::string written;  // the copy made by --out; "" when none
};

struct HtmlReport {
  bool built = false;
  uint32_t result = 0;
  const wfmime::HtmlPartsList* files = nullptr;
};

// The bytes in the file at path; false when it cannot be read.
bool ContentSha256(const char* path, std::string& hex_out);

std::string MessageJson(const wfmime::ExtractedMessage& message, const std::string& file,
                        const std::vector<PartReport>& reports, const HtmlReport& html);

}  // namespace wfmime_tool
