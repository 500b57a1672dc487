// The registry entries of the registered DLL, exactly, in the 32-bit view.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "com_test_config.h"
#include "com_test_support.h"

namespace comtest {
namespace {

// Compares the registry entries of the already registered DLL with tables of expected keys, and
// asks COM to resolve the ProgIDs. It only reads, so the DLL must have been registered before.
// Each table row names a path with its exact subkeys, value names and default value; a Key opened
// on that path supplies the actual ones. The InprocServer32 keys appear in the tables only as
// subkey names, and their values are checked apart, because they hold the DLL's path and the
// threading model.
constexpr wchar_t kClsid[] = L"{07470031-98FE-4422-8F65-F03868A451C9}";
constexpr wchar_t kLibid[] = L"{CF9F5B8B-ED7A-481F-A7FE-A820C21FE21F}";
constexpr wchar_t kClassKey[] = L"CLSID\\{07470031-98FE-4422-8F65-F03868A451C9}";

// Owns one open registry handle and closes it on destruction; copying is deleted because two
// owners would close the same handle twice. A failed open leaves the handle null, which the
// readers below turn into "<missing>" or an empty set, so a caller asserts exists() first to tell
// an absent key from an empty one.
class Key {
 public:
  explicit Key(const std::wstring& path) {
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key_) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  bool exists() const { return key_ != nullptr; }

  // The REG_SZ value (null name: the default value); "<missing>" when absent.
  std::wstring Value(const wchar_t* name) const {
    wchar_t data[1024];
    // The size is in bytes, not characters, on the way in and out. Data longer than the 2,048
    // bytes of the buffer makes the query fail and so reads as "<missing>".
    DWORD size = sizeof data;
    DWORD type = 0;
    if (!key_ || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
                     ERROR_SUCCESS) {
      return L"<missing>";
    }
    if (type != REG_SZ) return L"<not REG_SZ>";
    // The stored size normally includes the terminating null, which would make the string unequal
    // to a literal. Going through c_str() cuts it at the first null: "Both" is stored as 10 bytes,
    // gives 5 characters here and comes back as 4.
    return std::wstring(data, size / sizeof(wchar_t)).c_str();
  }

  std::set<std::wstring> Subkeys() const {
    std::set<std::wstring> names;
    // The null test in the loop condition makes an absent key yield an empty set. Otherwise the
    // index runs until the first error, normally the one for no more items.
    for (DWORD i = 0; key_; ++i) {
      wchar_t name[256];
      // Set anew in each pass, because the call overwrites it with the length of the name found; a
      // short name would otherwise shrink the room for the next. Key names have at most 255
      // characters, so 256 with the null is enough.
      DWORD length = 256;
      if (RegEnumKeyExW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.insert(name);
    }
    return names;
  }

  // Names of all values, the default value as "".
  std::set<std::wstring> ValueNames() const {
    std::set<std::wstring> names;
    // The default value is enumerated, with an empty name, only when it has been set. This is how
    // a table row can tell a key without a default value, {}, from one that has it, {L""}.
    for (DWORD i = 0; key_; ++i) {
      wchar_t name[256];
      DWORD length = 256;
      if (RegEnumValueW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.insert(name);
    }
    return names;
  }

 private:
  HKEY key_ = nullptr;
};

// One row of the tables. The sets are compared whole, so an unexpected extra subkey or value fails
// a test just as a missing one does.
struct ExpectedKey {
  std::wstring path;
  std::set<std::wstring> subkeys;
  std::set<std::wstring> value_names;  // "" is the default value
  std::wstring default_value;          // when "" is among value_names
};

TEST(RegistryTest, KeysAndValuesExactly) {
  const std::wstring description = L"Wrenfold IMAP4 Object";
  const std::wstring cls = kClassKey;
  const std::wstring categories = cls + L"\\Implemented Categories";
  // The versioned ProgID has no CurVer, while the version-independent one points to it through
  // CurVer. Programmable and the category keys count by their presence alone and hold no values.
  const ExpectedKey keys[] = {
      {L"Wrenfold.IMAP4.5", {L"CLSID"}, {L""}, description},
      {L"Wrenfold.IMAP4.5\\CLSID", {}, {L""}, kClsid},
      {L"Wrenfold.IMAP4", {L"CLSID", L"CurVer"}, {L""}, description},
      {L"Wrenfold.IMAP4\\CLSID", {}, {L""}, kClsid},
      {L"Wrenfold.IMAP4\\CurVer", {}, {L""}, L"Wrenfold.IMAP4.5"},
      {cls,
       {L"Implemented Categories", L"InprocServer32", L"ProgID", L"Programmable", L"TypeLib",
        L"VersionIndependentProgID"},
       {L""},
       description},
      {cls + L"\\ProgID", {}, {L""}, L"Wrenfold.IMAP4.5"},
      {cls + L"\\VersionIndependentProgID", {}, {L""}, L"Wrenfold.IMAP4"},
      {cls + L"\\Programmable", {}, {}, L""},
      {cls + L"\\TypeLib", {}, {L""}, kLibid},
      {categories,
       {L"{7DD95801-9882-11CF-9FA9-00AA006C42C4}", L"{7DD95802-9882-11CF-9FA9-00AA006C42C4}"},
       {},
       L""},
      {categories + L"\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", {}, {}, L""},
      {categories + L"\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", {}, {}, L""},
  };
  for (const ExpectedKey& expected : keys) {
    SCOPED_TRACE(Narrow(expected.path));
    Key key(expected.path);
    // Ends the whole test at the first absent key, so the rows after it are not compared; the
    // trace above names the path.
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(expected.subkeys, key.Subkeys());
    EXPECT_EQ(expected.value_names, key.ValueNames());
    // Without a default value Value() returns "<missing>", which would never equal the empty
    // default_value of such a row.
    if (expected.value_names.count(L"")) {
      EXPECT_EQ(expected.default_value, key.Value(nullptr));
    }
  }
}

TEST(RegistryTest, DataObjectClassesExactly) {
  // The ProgID and the class carry separate descriptions because they are not the same throughout:
  // the Mailboxes row has "IMAPMailboxes Class" for the ProgIDs and "IMAP4Mailboxes Class" for the
  // class key.
  const struct {
    const wchar_t* clsid;
    const wchar_t* versioned;
    const wchar_t* progid;
    const wchar_t* progid_description;
    const wchar_t* class_description;
  } rows[] = {
      {L"{80A709EC-301A-499B-BFD4-9035E0A2A686}", L"Wrenfold.IMAP4Envelops.1", L"Wrenfold.IMAP4Envelops",
       L"IMAP4Envelops Class", L"IMAP4Envelops Class"},
      {L"{F7138F18-02F6-432E-B96B-343C3E6048B0}", L"Wrenfold.IMAP4Envelope.1", L"Wrenfold.IMAP4Envelope",
       L"IMAP4Envelope Class", L"IMAP4Envelope Class"},
      {L"{FCD9A7A2-90BE-4F52-BF0E-A61363A32C1A}", L"Wrenfold.IMAP4Mailboxes.1", L"Wrenfold.IMAP4Mailboxes",
       L"IMAPMailboxes Class", L"IMAP4Mailboxes Class"},
      {L"{3816EFFB-BBC7-4019-9A4A-8CA0BD637864}", L"Wrenfold.IMAP4Mailbox.1", L"Wrenfold.IMAP4Mailbox",
       L"IMAP4Mailbox Class", L"IMAP4Mailbox Class"},
      {L"{C0EFE82F-8026-403D-8853-411F7A658B2B}", L"Wrenfold.IMAP4Message.1", L"Wrenfold.IMAP4Message",
       L"IMAP4Message Class", L"IMAP4Message Class"},
      {L"{AB8CB083-B33C-42AE-AEC6-07ADCF79D1B8}", L"Wrenfold.IMAP4Recipient.1", L"Wrenfold.IMAP4Recipient",
       L"IMAP4Recipient Class", L"IMAP4Recipient Class"},
      {L"{DD61F636-1BED-432B-AA45-56F86B5D4226}", L"Wrenfold.IMAP4Recipients.1", L"Wrenfold.IMAP4Recipients",
       L"IMAP4Recipients Class", L"IMAP4Recipients Class"},
      {L"{F0F51216-6815-43D3-BA24-2B9D000CC378}", L"Wrenfold.IMAP4MessageParts.1", L"Wrenfold.IMAP4MessageParts",
       L"IMAP4MessageParts Class", L"IMAP4MessageParts Class"},
      {L"{7BD66CC0-A5AB-4331-89B2-DA3507970B89}", L"Wrenfold.IMAP4MessagePart.1", L"Wrenfold.IMAP4MessagePart",
       L"IMAP4MessagePart Class", L"IMAP4MessagePart Class"},
      {L"{BE0A7835-8EAD-49CA-9935-14C575640983}", L"Wrenfold.IMAP4Attachments.1", L"Wrenfold.IMAP4Attachments",
       L"IMAP4Attachments Class", L"IMAP4Attachments Class"},
      {L"{E5B91BA4-1993-4960-96BE-181D43866DA7}", L"Wrenfold.IMAP4Attachment.1", L"Wrenfold.IMAP4Attachment",
       L"IMAP4Attachment Class", L"IMAP4Attachment Class"},
  };
  for (const auto& row : rows) {
    const std::wstring cls = std::wstring(L"CLSID\\") + row.clsid;
    // Unlike the main class, these have no CurVer, Programmable, TypeLib or category keys, and the
    // exact comparison fails if one turns up. All seven rows have a default value, so the loop
    // compares it without a condition.
    const ExpectedKey keys[] = {
        {row.versioned, {L"CLSID"}, {L""}, row.progid_description},
        {std::wstring(row.versioned) + L"\\CLSID", {}, {L""}, row.clsid},
        {row.progid, {L"CLSID"}, {L""}, row.progid_description},
        {std::wstring(row.progid) + L"\\CLSID", {}, {L""}, row.clsid},
        {cls, {L"InprocServer32", L"ProgID", L"VersionIndependentProgID"}, {L""}, row.class_description},
        {cls + L"\\ProgID", {}, {L""}, row.versioned},
        {cls + L"\\VersionIndependentProgID", {}, {L""}, row.progid},
    };
    for (const ExpectedKey& expected : keys) {
      SCOPED_TRACE(Narrow(expected.path));
      Key key(expected.path);
      ASSERT_TRUE(key.exists());
      EXPECT_EQ(expected.subkeys, key.Subkeys());
      EXPECT_EQ(expected.value_names, key.ValueNames());
      EXPECT_EQ(expected.default_value, key.Value(nullptr));
    }
    Key server(cls + L"\\InprocServer32");
    // Compared with case: these classes are registered with a lower-case "both", the
    // body-structure part below with "Both".
    EXPECT_EQ(L"both", server.Value(L"ThreadingModel")) << Narrow(row.progid);
    EXPECT_EQ(0, _wcsicmp(WF_DLL_WINDOWS_PATH, server.Value(nullptr).c_str())) << Narrow(row.progid);
  }
}

// The body-structure part also names its versioned ProgID, is
// programmable and names the type library.
TEST(RegistryTest, BodyStructurePartKeysExactly) {
  const std::wstring clsid = L"{3D5E24B4-D528-4326-9039-26B100A22F49}";
  const std::wstring cls = L"CLSID\\" + clsid;
  const std::wstring description = L"BodyStructure Object";
  const ExpectedKey keys[] = {
      {L"Wrenfold.IMAP4BodyStructure.1", {L"CLSID"}, {L""}, description},
      {L"Wrenfold.IMAP4BodyStructure.1\\CLSID", {}, {L""}, clsid},
      {L"Wrenfold.IMAP4BodyStructure", {L"CLSID", L"CurVer"}, {L""}, description},
      {L"Wrenfold.IMAP4BodyStructure\\CLSID", {}, {L""}, clsid},
      {L"Wrenfold.IMAP4BodyStructure\\CurVer", {}, {L""}, L"Wrenfold.IMAP4BodyStructure.1"},
      {cls, {L"InprocServer32", L"ProgID", L"Programmable", L"TypeLib", L"VersionIndependentProgID"}, {L""},
       description},
      {cls + L"\\ProgID", {}, {L""}, L"Wrenfold.IMAP4BodyStructure.1"},
      {cls + L"\\VersionIndependentProgID", {}, {L""}, L"Wrenfold.IMAP4BodyStructure"},
      {cls + L"\\Programmable", {}, {}, L""},
      {cls + L"\\TypeLib", {}, {L""}, kLibid},
  };
  for (const ExpectedKey& expected : keys) {
    SCOPED_TRACE(Narrow(expected.path));
    Key key(expected.path);
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(expected.subkeys, key.Subkeys());
    EXPECT_EQ(expected.value_names, key.ValueNames());
    if (expected.value_names.count(L"")) EXPECT_EQ(expected.default_value, key.Value(nullptr));
  }
  Key server(cls + L"\\InprocServer32");
  EXPECT_EQ(L"Both", server.Value(L"ThreadingModel"));
}

TEST(RegistryTest, InprocServerIsTheDllWithApartmentThreading) {
  Key key(std::wstring(kClassKey) + L"\\InprocServer32");
  ASSERT_TRUE(key.exists());
  EXPECT_TRUE(key.Subkeys().empty());
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::set<std::wstring>{L"", L"ThreadingModel"}), key.ValueNames());
  EXPECT_EQ(L"Apartment", key.Value(L"ThreadingModel"));
  // The full path of the module registered, compared without case as the
  // file system does.
  EXPECT_EQ(0, _wcsicmp(WF_DLL_WINDOWS_PATH, key.Value(nullptr).c_str())) << Narrow(key.Value(nullptr));
}

TEST(RegistryTest, TypeLibraryRegistered) {
  // Type libraries are registered by version, then by locale in hexadecimal (409 is US English),
  // then by platform; the value under win32 is the path of the file that holds the library.
  const std::wstring version = std::wstring(L"TypeLib\\") + kLibid + L"\\5.0";
  Key key(version);
  ASSERT_TRUE(key.exists());
  EXPECT_EQ(L"Wrenfold IMAP4 Type Library", key.Value(nullptr));
  Key win32(version + L"\\409\\win32");
  ASSERT_TRUE(win32.exists());
  EXPECT_EQ(0, _wcsicmp(WF_DLL_WINDOWS_PATH, win32.Value(nullptr).c_str()));
  // The interfaces are registered for marshalling through the type library.
  Key iface(std::wstring(L"Interface\\") + L"{306439BE-B810-4A7C-8E66-2308E29A3E71}");
  EXPECT_TRUE(iface.exists());
}

TEST(RegistryTest, ProgIdsResolveToTheClass) {
  for (const wchar_t* progid : {L"Wrenfold.IMAP4", L"Wrenfold.IMAP4.5"}) {
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(progid, &clsid)) << Narrow(progid);
    EXPECT_TRUE(IsEqualCLSID(CLSID_WrenfoldIMAP4, clsid)) << Narrow(progid);
  }
  // The reverse lookup reads the ProgID key of the class, so it gives the versioned name even
  // though both names lead to the class. COM allocates the string and the caller frees it.
  LPOLESTR progid = nullptr;
  ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_WrenfoldIMAP4, &progid));
  EXPECT_STREQ(L"Wrenfold.IMAP4.5", progid);
  CoTaskMemFree(progid);
}

}  // namespace
}  // namespace comtest
