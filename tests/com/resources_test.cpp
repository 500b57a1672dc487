// The module's resources: type library, version block, class descriptions
// and the event-log message table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_test_config.h"
#include "com_test_support.h"

namespace comtest {
namespace {

// Checks the resources linked into the DLL against the expected ids and texts. The fixture maps
// the DLL as a data file for each test, so none of its code runs and it need not be registered;
// the handle serves for finding resources, not for calling exports. The version test instead reads
// the file by its path through the version functions.
class ResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(WF_DLL_WINDOWS_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_F(ResourcesTest, TypeLibraryIsResourceOne) {
  EXPECT_NE(nullptr, FindResourceW(module_, MAKEINTRESOURCEW(1), L"TYPELIB"));
  EXPECT_EQ(nullptr, FindResourceW(module_, MAKEINTRESOURCEW(2), L"TYPELIB"));
}

TEST_F(ResourcesTest, StringTable) {
  const struct {
    UINT id;
    const wchar_t* text;
  } strings[] = {
      {100, L"wfImap"},           {102, L"Envelopes Class"},   {104, L"Envelope Class"},
      {106, L"IMAPMailBoxes Class"}, {108, L"IMAPMailBox Class"}, {110, L"Message Class"},
      {112, L"Recipient Class"},  {114, L"Recipients Class"},  {116, L"MessageParts Class"},
      {118, L"MessagePart Class"}, {120, L"Attachments Class"}, {122, L"Attachment Class"},
  };
  for (const auto& s : strings) {
    wchar_t text[128] = {};
    // LoadStringW returns the number of characters copied, 0 for an unknown id. The zeroed buffer
    // then compares as an empty string.
    EXPECT_GT(LoadStringW(module_, s.id, text, 128), 0) << s.id;
    EXPECT_STREQ(s.text, text) << s.id;
  }
  wchar_t none[16] = {};
  // Strings are stored in blocks of sixteen ids, and 101 shares its block with 100 and 102, so
  // this looks up an empty slot in a block that exists.
  EXPECT_EQ(0, LoadStringW(module_, 101, none, 16));
}

TEST_F(ResourcesTest, VersionStrings) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(WF_DLL_WINDOWS_PATH, &ignored);
  ASSERT_NE(0u, size);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(WF_DLL_WINDOWS_PATH, 0, size, block.data()));
  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } values[] = {
      {L"FileDescription", L"Wrenfold IMAP4 Object"},
      {L"InternalName", L"Wrenfold IMAP4 Object"},
      {L"ProductName", L"Wrenfold IMAP4"},
      {L"OriginalFilename", L"wfimap4.DLL"},
      {L"FileVersion", WF_EXPECTED_VERSION_TEXT},
      {L"ProductVersion", WF_EXPECTED_VERSION_TEXT},
  };
  for (const auto& v : values) {
    // The block is named by language and code page in hexadecimal: 0409 is US English, 04B0 is
    // 1200, Unicode. The returned text points into the block, which must outlive it.
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + v.name;
    wchar_t* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
        << Narrow(v.name);
    EXPECT_STREQ(v.value, text) << Narrow(v.name);
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
  EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
}

TEST_F(ResourcesTest, MessageTableShowsTheInsertionString) {
  // The top two bits of an id are its severity, from success (0) to error (3), and the low 16 bits
  // its code: 0x80001001 is warning 0x1001.
  for (DWORD id : {0x00001004u, 0x40001003u, 0x80001001u, 0xC0001002u}) {
    SCOPED_TRACE(testing::Message() << std::hex << id);
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>("Could not post message to thread.")};
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module_, id,
                             MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text,
                             reinterpret_cast<va_list*>(inserts));
    ASSERT_NE(0u, n);
    // The inserted text has no line end, so the CRLF comes from the message itself.
    EXPECT_STREQ("Could not post message to thread.\r\n", text);
  }
}

}  // namespace
}  // namespace comtest
