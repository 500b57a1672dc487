// The numbers behind the MIME result codes and the header-decoding modes:
// they reach clients and the engine as plain integers, so each name must
// keep its number.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "mime/header_value.h"
#include "mime/mime_result.h"
#include "platform/error.h"

namespace wfmime_test {
namespace {

static_assert(std::is_same<std::underlying_type<wfmime::MimeResult>::type, uint32_t>::value,
              "a result and a platform error code share one integer type");
static_assert(std::is_same<platform::ErrorCode, uint32_t>::value,
              "platform error codes pass through the MIME results unchanged");

TEST(MimeResult, Numbers) {
  struct Row {
    uint32_t code;
    uint32_t number;
  };
  const Row rows[] = {
      {wfmime::kMimeOk, 0},
      {wfmime::kMimeFailed, 1},
      {wfmime::kMimeNotFound, 1},
      {wfmime::kMimeInvalidRecord, 6},
      {wfmime::kMimeNoText, 13},
      {wfmime::kMimeOutOfMemory, 14},
      {wfmime::kMimeException, 206},
      {wfmime::kMimeNoHtmlPart, 255},
      {wfmime::kMimeHtmlFileFailed, 256},
      {wfmime::kMimeBinHexCrcMismatch, 1002},
      {wfmime::kMimeReplaceOutOfMemory, 0x8007000Eu},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    EXPECT_EQ(rows[i].code, rows[i].number) << "row " << i;
  }
}

TEST(HeaderDecodeMode, Numbers) {
  EXPECT_EQ(static_cast<int>(wfmime::kHeaderTrim), 0);
  EXPECT_EQ(static_cast<int>(wfmime::kHeaderStripLineBreaks), 1);
  EXPECT_EQ(wfmime::kHeaderValueEmpty, 0);
  EXPECT_EQ(wfmime::kHeaderValueCleaned, 1);
}

}  // namespace
}  // namespace wfmime_test
