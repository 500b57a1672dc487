// DllRegisterServer and DllUnregisterServer called directly. These change
// the registration every other client test relies on, so they run alone
// (RUN_SERIAL) and leave the DLL registered as they found it.
#include <gtest/gtest.h>

#include <string>

#include "com_test_config.h"
#include "com_test_support.h"

namespace comtest {
namespace {

// Calls the DLL's two self-registration exports in the test process and checks which class, ProgID
// and type library keys they create and remove. The fixture loads the DLL and looks up both entry
// points before each test. Its teardown registers again whatever the test did, so an
// unregistration does not reach the tests that follow.
constexpr wchar_t kClassKey[] = L"CLSID\\{07470031-98FE-4422-8F65-F03868A451C9}";

using ServerFn = HRESULT(STDAPICALLTYPE*)();

class RegistrationTest : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(WF_DLL_WINDOWS_PATH);
    ASSERT_NE(nullptr, module_);
    register_ = reinterpret_cast<ServerFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
    unregister_ = reinterpret_cast<ServerFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DllUnregisterServer")));
    ASSERT_NE(nullptr, register_);
    ASSERT_NE(nullptr, unregister_);
  }
  void TearDown() override {
    // Teardown runs even when an assertion in SetUp failed, hence the null checks. Registering has
    // to come before FreeLibrary, since register_ points into the module.
    if (register_) {
      EXPECT_EQ(S_OK, register_());
    }
    if (module_) FreeLibrary(module_);
  }
  static bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    // The flag picks the 32-bit view whatever the bitness of the test. A key that exists but
    // cannot be read counts as absent too.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  }

  HMODULE module_ = nullptr;
  ServerFn register_ = nullptr;
  ServerFn unregister_ = nullptr;
};

TEST_F(RegistrationTest, RegistrationReplacesTheClassKeyAsAWhole) {
  const std::wstring stray = std::wstring(kClassKey) + L"\\LocalServer32";
  HKEY key = nullptr;
  // Registration that only wrote its own entries over the old ones would leave this extra subkey
  // in place, so its disappearance shows that the old class key went first.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, stray.c_str(), 0, nullptr, 0,
                                           KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr));
  RegCloseKey(key);
  ASSERT_TRUE(KeyExists(stray));
  ASSERT_EQ(S_OK, register_());
  EXPECT_FALSE(KeyExists(stray));
  EXPECT_TRUE(KeyExists(std::wstring(kClassKey) + L"\\InprocServer32"));
}

TEST_F(RegistrationTest, UnregistrationRemovesEverythingAndMayBeRepeated) {
  ASSERT_EQ(S_OK, unregister_());
  for (const wchar_t* gone : {L"Wrenfold.IMAP4", L"Wrenfold.IMAP4.5", kClassKey,
                              L"TypeLib\\{CF9F5B8B-ED7A-481F-A7FE-A820C21FE21F}"}) {
    EXPECT_FALSE(KeyExists(gone)) << Narrow(gone);
  }
  // The shared parent key has to survive: only the DLL's own branch below it may go.
  EXPECT_TRUE(KeyExists(L"CLSID"));
  // Nothing left to remove is no failure.
  EXPECT_EQ(S_OK, unregister_());
  CLSID clsid;
  EXPECT_NE(S_OK, CLSIDFromProgID(L"Wrenfold.IMAP4", &clsid));
}

}  // namespace
}  // namespace comtest
