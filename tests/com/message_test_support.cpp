#include "message_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "com_test_config.h"

namespace comtest {

TempDirectory::TempDirectory() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  char dir[MAX_PATH];
  GetTempFileNameA(base, "WMD", 0, dir);
  DeleteFileA(dir);
  CreateDirectoryA(dir, nullptr);
  path_ = std::string(dir) + "\\";
}

TempDirectory::~TempDirectory() {
  for (const std::string& name : Names()) DeleteFileA((path_ + name).c_str());
  RemoveDirectoryA(path_.c_str());
}

std::set<std::string> DirectoryNames(const std::string& dir) {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE walk = FindFirstFileA((dir + "*").c_str(), &found);
  if (walk == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.cFileName[0] != '.') names.insert(found.cFileName);
  } while (FindNextFileA(walk, &found));
  FindClose(walk);
  return names;
}

std::wstring TextOf(IDispatch* object, const wchar_t* name) {
  Variant v;
  EXPECT_EQ(S_OK, GetProperty(object, name, v.get())) << Narrow(name);
  if (V_VT(v.get()) != VT_BSTR) return L"<not text>";
  return std::wstring(V_BSTR(v.get()), SysStringLen(V_BSTR(v.get())));
}

long NumberOf(IDispatch* object, const wchar_t* name) {
  Variant v;
  EXPECT_EQ(S_OK, GetProperty(object, name, v.get())) << Narrow(name);
  return V_VT(v.get()) == VT_I4 ? V_I4(v.get()) : -12345;
}

Ptr<IDispatch> ObjectOf(IDispatch* object, const wchar_t* name) {
  Variant v;
  EXPECT_EQ(S_OK, GetProperty(object, name, v.get())) << Narrow(name);
  Ptr<IDispatch> out;
  if (V_VT(v.get()) == VT_DISPATCH) V_DISPATCH(v.get())->QueryInterface(IID_IDispatch, out.put_void());
  return out;
}

Ptr<IDispatch> ItemOf(IDispatch* collection, long index) {
  VARIANT at;
  VariantInit(&at);
  V_VT(&at) = VT_I4;
  V_I4(&at) = index;
  Variant item;
  EXPECT_EQ(S_OK, InvokeByName(collection, L"Item", DISPATCH_PROPERTYGET, &at, 1, item.get()));
  Ptr<IDispatch> out;
  if (V_VT(item.get()) == VT_DISPATCH) V_DISPATCH(item.get())->QueryInterface(IID_IDispatch, out.put_void());
  return out;
}

Ptr<IWFIMAP4Message> MessageOf(IWFIMAP4* object) {
  Variant v;
  EXPECT_EQ(S_OK, object->get_Message(v.get()));
  Ptr<IWFIMAP4Message> out;
  if (V_VT(v.get()) == VT_DISPATCH) V_DISPATCH(v.get())->QueryInterface(IID_IWFIMAP4Message, out.put_void());
  return out;
}

std::string FileContent(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(file);
  return out;
}

bool WriteFileContent(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

uint32_t DialogRecord::Word() {
  uint32_t word = 0;
  if (!Take(sizeof word)) return 0;
  std::memcpy(&word, bytes_.data() + at_ - sizeof word, sizeof word);
  return word;
}

std::string DialogRecord::Bytes(size_t size) { return Take(size) ? bytes_.substr(at_ - size, size) : std::string(); }

std::string DialogRecord::Text(bool* on_heap) {
  const uint32_t size = Word();
  *on_heap = false;
  if (size == 0xFFFFFFFFu) return "<null>";
  std::string text = Bytes(size);
  *on_heap = Bytes(1) == std::string(1, '\1');
  return text;
}

bool DialogRecord::Take(size_t size) {
  if (failed_ || bytes_.size() - at_ < size) return !(failed_ = true);
  at_ += size;
  return true;
}

uint32_t WordOf(const std::string& block, size_t offset) {
  uint32_t word = 0;
  if (offset + sizeof word <= block.size()) std::memcpy(&word, block.data() + offset, sizeof word);
  return word;
}

std::string CString(const std::string& block, size_t offset, size_t size) {
  const std::string field = block.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

namespace {
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
}  // namespace

Ptr<IWFIMAP4> CreatePrivateMain() {
  HMODULE module = LoadLibraryA(WF_PRIVATE_COMPONENT_DIR "wfimap4.dll");
  if (module == nullptr) return {};
  auto get_class_object =
      reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  Ptr<IClassFactory> factory;
  Ptr<IWFIMAP4> object;
  if (get_class_object && SUCCEEDED(get_class_object(CLSID_WrenfoldIMAP4, IID_IClassFactory, factory.put_void()))) {
    factory->CreateInstance(nullptr, IID_IWFIMAP4, object.put_void());
  }
  return object;
}

}  // namespace comtest
