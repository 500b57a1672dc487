// Defaults and round trips of the configuration properties, through the
// v-table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_test_config.h"
#include "com_test_support.h"

namespace comtest {
namespace {

using LongGetter = HRESULT (STDMETHODCALLTYPE IWFIMAP4::*)(long*);
using LongSetter = HRESULT (STDMETHODCALLTYPE IWFIMAP4::*)(long);
using StringGetter = HRESULT (STDMETHODCALLTYPE IWFIMAP4::*)(BSTR*);
using StringSetter = HRESULT (STDMETHODCALLTYPE IWFIMAP4::*)(BSTR);

// A fresh object for each test, so the default tests see values that no other test has changed.
class PropertiesTest : public testing::Test {
 protected:
  void SetUp() override {
    object_ = CreateMain();
    ASSERT_TRUE(object_);
  }
  // Takes a pointer to the getter, so one helper serves the string properties. COM treats a null
  // BSTR as an empty string, so the null check is made separately; comparing the text might not
  // show the difference.
  std::wstring GetString(StringGetter getter) {
    Bstr value;
    EXPECT_EQ(S_OK, (object_.get()->*getter)(value.put()));
    EXPECT_FALSE(value.is_null()) << "a string property never returns a null BSTR";
    return value.str();
  }
  // Hands the HRESULT back unchecked, because some tests expect a refusal.
  HRESULT PutString(StringSetter setter, const wchar_t* text) {
    Bstr value(text);
    return (object_.get()->*setter)(value.get());
  }
  Ptr<IWFIMAP4> object_;
};

TEST_F(PropertiesTest, LongDefaults) {
  const struct {
    const char* name;
    LongGetter get;
    long expected;
  } cases[] = {
      {"MailPort", &IWFIMAP4::get_MailPort, 0},
      {"TimeOut", &IWFIMAP4::get_TimeOut, 30},
      {"Recent", &IWFIMAP4::get_Recent, 0},
      {"MessageCount", &IWFIMAP4::get_MessageCount, 0},
      {"PerformanceMode", &IWFIMAP4::get_PerformanceMode, 0},
      {"EventLogging", &IWFIMAP4::get_EventLogging, 0},
      {"OptionFlags", &IWFIMAP4::get_OptionFlags, 0},
  };
  for (const auto& c : cases) {
    // None of the expected defaults, so a getter that succeeds without writing its result is
    // caught.
    long value = -12345;
    EXPECT_EQ(S_OK, (object_.get()->*c.get)(&value)) << c.name;
    EXPECT_EQ(c.expected, value) << c.name;
    EXPECT_EQ(E_POINTER, (object_.get()->*c.get)(nullptr)) << c.name;
  }
}

TEST_F(PropertiesTest, LongRoundTrips) {
  const struct {
    const char* name;
    LongGetter get;
    LongSetter put;
    // The values are written in turn to the same object. For MailPort, 65536 + 143 must read back
    // as 65679, not as 143.
    std::vector<long> values;
  } cases[] = {
      // MailPort stores any value; only Connect reduces it to a port.
      {"MailPort", &IWFIMAP4::get_MailPort, &IWFIMAP4::put_MailPort, {993, 65536 + 143, -1, 0}},
      {"TimeOut", &IWFIMAP4::get_TimeOut, &IWFIMAP4::put_TimeOut, {1, 600, 0}},
      {"EventLogging", &IWFIMAP4::get_EventLogging, &IWFIMAP4::put_EventLogging, {1, 7, 0}},
      {"OptionFlags", &IWFIMAP4::get_OptionFlags, &IWFIMAP4::put_OptionFlags, {1, 0x7FFFFFFF, 0}},
  };
  for (const auto& c : cases) {
    for (long v : c.values) {
      ASSERT_EQ(S_OK, (object_.get()->*c.put)(v)) << c.name << " " << v;
      long read = v + 1;
      ASSERT_EQ(S_OK, (object_.get()->*c.get)(&read));
      EXPECT_EQ(v, read) << c.name;
    }
  }
}

TEST_F(PropertiesTest, PerformanceModeSwitchesBetweenTheWorkerAndDirectCalls) {
  // Any nonzero value means direct calls; 0 goes back to the worker.
  const struct {
    long put;
    // The mode is kept as a flag, not as the number given: 5 and -1 both read back as 1.
    long reads;
  } rows[] = {{0, 0}, {1, 1}, {0, 0}, {5, 1}, {-1, 1}, {0, 0}};
  // The same object goes through all the rows, so switching is tried in both directions, and the
  // step from 5 to -1 sets the mode while it is already on.
  for (const auto& row : rows) {
    ASSERT_EQ(S_OK, object_->put_PerformanceMode(row.put));
    long mode = -1;
    ASSERT_EQ(S_OK, object_->get_PerformanceMode(&mode));
    EXPECT_EQ(row.reads, mode) << "after put " << row.put;
  }
}

TEST_F(PropertiesTest, StringDefaults) {
  EXPECT_EQ(L"", GetString(&IWFIMAP4::get_TempDirectory));
  EXPECT_EQ(L"", GetString(&IWFIMAP4::get_LogFile));
  EXPECT_EQ(L"", GetString(&IWFIMAP4::get_Tag));
  EXPECT_EQ(L"", GetString(&IWFIMAP4::GetLastErrorString));
  // Version joins the list only for the null check. It has no empty default and is tested on its
  // own.
  for (StringGetter getter : {&IWFIMAP4::get_TempDirectory, &IWFIMAP4::get_LogFile, &IWFIMAP4::get_Tag,
                              &IWFIMAP4::get_Version, &IWFIMAP4::GetLastErrorString}) {
    EXPECT_EQ(E_POINTER, (object_.get()->*getter)(nullptr));
  }
}

TEST_F(PropertiesTest, VersionIsTheModuleFileVersion) {
  EXPECT_EQ(WF_EXPECTED_VERSION_TEXT, GetString(&IWFIMAP4::get_Version));

  // And it is read from the module's own version resource.
  HMODULE module = GetModuleHandleW(L"wfimap4.dll");
  ASSERT_NE(nullptr, module);
  wchar_t path[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameW(module, path, MAX_PATH));
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_NE(0u, size);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  // Will point into block, not to a copy, so block must live as long as it is used.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query "\" asks for the root of the resource, which is the fixed version structure.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  wchar_t text[64];
  swprintf(text, 64, L"%d, %d, %d, %d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(std::wstring(text), GetString(&IWFIMAP4::get_Version));
}

TEST_F(PropertiesTest, TempDirectoryEndsInABackslash) {
  // A backslash is added only where the text does not end in one, so setting a value that was read
  // back does not grow it. Empty and null stay empty, since a lone backslash would name the root
  // of the drive. Forward slashes inside are left as they are.
  const struct {
    const wchar_t* put;
    const wchar_t* read;
  } cases[] = {
      {L"C:\\temp", L"C:\\temp\\"},
      {L"C:\\temp\\", L"C:\\temp\\"},
      {L"relative", L"relative\\"},
      {L"C:\\a/b", L"C:\\a/b\\"},
      {L"", L""},
      {nullptr, L""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(S_OK, PutString(&IWFIMAP4::put_TempDirectory, c.put));
    EXPECT_EQ(c.read, GetString(&IWFIMAP4::get_TempDirectory)) << (c.put ? Narrow(c.put) : "null");
  }
}

TEST_F(PropertiesTest, TempDirectoryThatDoesNotFitIsRefusedWhole) {
  // The field holds 259 characters and its terminator.
  const std::wstring fits = L"C:\\" + std::wstring(255, L'd');  // 258, + "\" = 259
  ASSERT_EQ(S_OK, PutString(&IWFIMAP4::put_TempDirectory, fits.c_str()));
  EXPECT_EQ(fits + L"\\", GetString(&IWFIMAP4::get_TempDirectory));

  const std::wstring full = L"C:\\" + std::wstring(255, L'e') + L"\\";  // 259 with its "\"
  ASSERT_EQ(S_OK, PutString(&IWFIMAP4::put_TempDirectory, full.c_str()));
  EXPECT_EQ(full, GetString(&IWFIMAP4::get_TempDirectory));

  // Each refused value below is followed by a comparison with this text, so a setter that stored a
  // shortened path before failing would be caught.
  const std::wstring kept = GetString(&IWFIMAP4::get_TempDirectory);
  // The first case has 259 characters and fails only because of the backslash to be added. The
  // second already ends in one and is 260 long.
  for (const std::wstring& too_long : {L"C:\\" + std::wstring(256, L'x'),          // 260 with "\"
                                       L"C:\\" + std::wstring(256, L'x') + L"\\",  // 260
                                       std::wstring(5000, L'y')}) {
    EXPECT_EQ(E_INVALIDARG, PutString(&IWFIMAP4::put_TempDirectory, too_long.c_str())) << too_long.size();
    EXPECT_EQ(kept, GetString(&IWFIMAP4::get_TempDirectory));
  }
}

TEST_F(PropertiesTest, LogFileRoundTripAndOff) {
  ASSERT_EQ(S_OK, PutString(&IWFIMAP4::put_LogFile, L"C:\\logs\\imap.log"));
  EXPECT_EQ(L"C:\\logs\\imap.log", GetString(&IWFIMAP4::get_LogFile));
  ASSERT_EQ(S_OK, PutString(&IWFIMAP4::put_LogFile, nullptr));
  EXPECT_EQ(L"", GetString(&IWFIMAP4::get_LogFile));
  // Set again because the null above has already emptied the property; otherwise the empty string
  // would have nothing to turn off.
  ASSERT_EQ(S_OK, PutString(&IWFIMAP4::put_LogFile, L"Z:\\tmp\\other.log"));
  ASSERT_EQ(S_OK, PutString(&IWFIMAP4::put_LogFile, L""));
  EXPECT_EQ(L"", GetString(&IWFIMAP4::get_LogFile));
}

TEST_F(PropertiesTest, TagKeepsAnyStringAsACopy) {
  // The explicit length keeps the NUL and the b after it. The tag must be copied by the BSTR's
  // length, since a copy that stopped at the terminator would return just "a".
  const std::wstring with_nul(L"a\0b", 3);
  const std::wstring values[] = {L"first", with_nul, std::wstring(10000, L'z'), L"\u00e9\u4e2d"};
  for (const std::wstring& value : values) {
    Bstr put(value);
    ASSERT_EQ(S_OK, object_->put_Tag(put.get()));
    EXPECT_EQ(value, GetString(&IWFIMAP4::get_Tag));
  }
  // The object holds its own copy: the caller's string may go.
  {
    Bstr put(L"temporary");
    ASSERT_EQ(S_OK, object_->put_Tag(put.get()));
  }
  EXPECT_EQ(L"temporary", GetString(&IWFIMAP4::get_Tag));
  ASSERT_EQ(S_OK, object_->put_Tag(nullptr));
  EXPECT_EQ(L"", GetString(&IWFIMAP4::get_Tag));
}

TEST_F(PropertiesTest, CallbackSettersAlwaysSucceed) {
  // The callback address travels as a long. 0x1234 is no real function, so the setters may store
  // it but must not call it. The final 0 takes it out again before the object is released.
  for (long pointer : {0L, 0x1234L, 0L}) {
    EXPECT_EQ(S_OK, object_->SetStatusCallback(pointer, 7));
    EXPECT_EQ(S_OK, object_->SetOnAlertCallback(pointer, 7));
  }
}

TEST_F(PropertiesTest, ObjectsDoNotShareSettings) {
  Ptr<IWFIMAP4> other = CreateMain();
  ASSERT_TRUE(other);
  ASSERT_EQ(S_OK, object_->put_MailPort(993));
  ASSERT_EQ(S_OK, PutString(&IWFIMAP4::put_Tag, L"mine"));
  long port = -1;
  ASSERT_EQ(S_OK, other->get_MailPort(&port));
  // The second object must still show the default, which it would not if the settings were kept
  // per module instead of per object.
  EXPECT_EQ(0, port);
  Bstr tag;
  ASSERT_EQ(S_OK, other->get_Tag(tag.put()));
  EXPECT_EQ(L"", tag.str());
}

}  // namespace
}  // namespace comtest
