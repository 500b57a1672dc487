// platform/mime_types.h on both backends.
//
// Wine 8's registry has no "MIME\Database\Content Type" key at all, and its
// HKEY_CLASSES_ROOT does not merge HKCU\Software\Classes in. So on Windows
// the text/plain test creates the key when the lookup finds nothing:
// under HKCU\Software\Classes (enough on a real Windows), and when HKCR
// still does not show it, under HKLM\Software\Classes (which is HKCR under
// Wine); it removes exactly what it created afterwards.
#include "platform/mime_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform/thread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/mime_types_db.h"
#endif

namespace {

using namespace platform;

#ifdef _WIN32
// Creates root\path key by key, remembering which keys were new, and
// deletes those (deepest first) when it goes.
class ScopedRegistryKey {
 public:
  ScopedRegistryKey(HKEY root, const std::string& path, const char* value_name, const char* value)
      : root_(root) {
    std::string sofar;
    size_t start = 0;
    while (start <= path.size()) {
      size_t cut = path.find('\\', start);
      if (cut == std::string::npos) cut = path.size();
      sofar = path.substr(0, cut);
      HKEY key = nullptr;
      DWORD disposition = 0;
      if (RegCreateKeyExA(root, sofar.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          &disposition) != ERROR_SUCCESS)
        return;
      if (disposition == REG_CREATED_NEW_KEY) created_.push_back(sofar);
      if (cut == path.size()) {
        ok_ = RegSetValueExA(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                             static_cast<DWORD>(std::string(value).size() + 1)) == ERROR_SUCCESS;
      }
      RegCloseKey(key);
      start = cut + 1;
    }
  }
  ~ScopedRegistryKey() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) RegDeleteKeyA(root_, it->c_str());
  }
  bool ok() const { return ok_; }

 private:
  HKEY root_;
  std::vector<std::string> created_;
  bool ok_ = false;
};

const char kTextPlainKey[] = "Software\\Classes\\MIME\\Database\\Content Type\\text/plain";
#endif

void CheckTextPlain() {
  std::string ext;
  ASSERT_TRUE(ExtensionForMediaType("text", "plain", ext));
  EXPECT_EQ(ext, ".txt");
  ext.clear();
  ASSERT_TRUE(ExtensionForMediaType("TEXT", "Plain", ext));  // case does not matter
  EXPECT_EQ(ext, ".txt");
}

struct Lookups {
  AtomicCounter right;
};

void LookUpTextPlain(void* p) {
  for (int i = 0; i < 200; ++i) {
    std::string ext;
    if (ExtensionForMediaType("text", "plain", ext) && ext == ".txt")
      static_cast<Lookups*>(p)->right.Increment();
  }
}

TEST(MimeTypesTest, TextPlainIsTxt) {
#ifdef _WIN32
  std::unique_ptr<ScopedRegistryKey> user, machine;
  std::string probe;
  if (!ExtensionForMediaType("text", "plain", probe)) {
    user.reset(new ScopedRegistryKey(HKEY_CURRENT_USER, kTextPlainKey, "Extension", ".txt"));
    ASSERT_TRUE(user->ok());
    if (!ExtensionForMediaType("text", "plain", probe)) {
      user.reset();
      machine.reset(new ScopedRegistryKey(HKEY_LOCAL_MACHINE, kTextPlainKey, "Extension", ".txt"));
      if (!machine->ok()) GTEST_SKIP() << "cannot register text/plain for the test";
    }
  }
#endif
  CheckTextPlain();
  // Many threads at once (on POSIX the first use parses /etc/mime.types).
  Lookups lookups;
  Thread threads[8];
  for (Thread& t : threads) ASSERT_EQ(t.Start(&LookUpTextPlain, &lookups), kOk);
  for (Thread& t : threads) EXPECT_TRUE(t.Join(kWaitForever));
  EXPECT_EQ(lookups.right.Get(), 8 * 200);
}

TEST(MimeTypesTest, UnknownTypeIsFalse) {
  std::string ext = "unchanged";
  EXPECT_FALSE(ExtensionForMediaType("x-wfimap4-unknown", "never-registered", ext));
  EXPECT_FALSE(ExtensionForMediaType("text", "x-wfimap4-never-registered", ext));
  EXPECT_EQ(ext, "unchanged");
}

TEST(MimeTypesTest, MissingOrOddArgumentsAreFalse) {
  std::string ext;
  EXPECT_FALSE(ExtensionForMediaType(nullptr, "plain", ext));
  EXPECT_FALSE(ExtensionForMediaType("text", nullptr, ext));
  EXPECT_FALSE(ExtensionForMediaType("", "plain", ext));
  EXPECT_FALSE(ExtensionForMediaType("text", "", ext));
  // No way out of the content-type key.
  EXPECT_FALSE(ExtensionForMediaType("text", "plain\\..\\..", ext));
  EXPECT_FALSE(ExtensionForMediaType("text/plain", "", ext));
}

#ifndef _WIN32
TEST(MimeTypesDbTest, ParsesTheFileFormat) {
  posix::MimeTypesDb db;
  db.Parse(
      "# comment line\n"
      "\n"
      "text/plain\t\t\t\ttxt text pot\n"
      "application/x-none\n"
      "image/JPEG  jpeg jpg  # trailing comment\n"
      "text/plain  other\n"
      "   \t  \n"
      "message/rfc822\teml mime\r\n"
      "nonsense-without-slash  foo\n"
      "application/pdf pdf");
  std::string ext;
  ASSERT_TRUE(db.Find("text", "plain", ext));
  EXPECT_EQ(ext, ".txt");  // the first extension of the first entry
  ASSERT_TRUE(db.Find("image", "jpeg", ext));
  EXPECT_EQ(ext, ".jpeg");
  ASSERT_TRUE(db.Find("Message", "RFC822", ext));
  EXPECT_EQ(ext, ".eml");
  ASSERT_TRUE(db.Find("application", "pdf", ext));  // no final newline
  EXPECT_EQ(ext, ".pdf");
  EXPECT_FALSE(db.Find("application", "x-none", ext));
  EXPECT_FALSE(db.Find("nonsense-without-slash", "", ext));
  EXPECT_EQ(db.size(), 4u);
}

TEST(MimeTypesDbTest, MissingFileIsEmpty) {
  posix::MimeTypesDb db;
  EXPECT_FALSE(db.Load("/nonexistent/wfimap4/mime.types"));
  std::string ext;
  EXPECT_FALSE(db.Find("text", "plain", ext));
}

TEST(MimeTypesDbTest, TheSystemFileHasTheCommonTypes) {
  posix::MimeTypesDb db;
  ASSERT_TRUE(db.Load("/etc/mime.types")) << "install media-types (or mime-support)";
  std::string ext;
  ASSERT_TRUE(db.Find("text", "html", ext));
  EXPECT_EQ(ext, ".html");
  ASSERT_TRUE(db.Find("application", "pdf", ext));
  EXPECT_EQ(ext, ".pdf");
}
#endif

}  // namespace
