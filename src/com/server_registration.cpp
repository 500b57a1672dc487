/*
 * Writes and removes the HKEY_CLASSES_ROOT entries through which COM finds the module's classes,
 * and registers or unregisters its type library. Registration takes the table row by row, ProgID
 * keys before the class key, and stops at the first failure, leaving what was already written.
 * Unregistration carries on past failures and returns the first one. The module path and the
 * library's identifier come from the module-wide state, so InitModule must have run before either
 * entry point.
 */
#include "com/server_registration.h"

#include <oleauto.h>

#include <string>

#include "com/com_ptr.h"
#include "com/module.h"
#include "com/unique_handles.h"

namespace wfcom {
namespace {

// Component categories published by the platform for objects that are
// safe for scripting and safe for initialization.
constexpr wchar_t kCatidSafeForScripting[] = L"{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
constexpr wchar_t kCatidSafeForInitializing[] = L"{7DD95802-9882-11CF-9FA9-00AA006C42C4}";

// The braced text of a GUID. StringFromGUID2 counts the terminator, so it returns 39 and the
// string gets 38 characters.
std::wstring GuidText(REFGUID guid) {
  wchar_t text[40];
  int n = StringFromGUID2(guid, text, ARRAYSIZE(text));
  return n > 0 ? std::wstring(text, static_cast<size_t>(n - 1)) : std::wstring();
}

// Registry functions return their error instead of setting the last error, so it is converted
// here: ERROR_ACCESS_DENIED (5) becomes 0x80070005.
HRESULT FromRegistryError(LONG error) {
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

// Creates (or opens) HKCR\path and sets its value name (null: the
// default value) to text; a null text only makes the key.
HRESULT WriteKey(const std::wstring& path, const wchar_t* name, const wchar_t* text) {
  unique_hkey key;
  // Missing parent keys are created along the way, so a caller may name a deep path without making
  // each level first.
  LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE, nullptr, key.put(), nullptr);
  if (error != ERROR_SUCCESS) return FromRegistryError(error);
  if (text == nullptr) return S_OK;
  // The size of a REG_SZ value is in bytes and includes the terminator: a text of 9 characters
  // gives (9 + 1) * 2 = 20.
  DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
  return FromRegistryError(RegSetValueExW(key.get(), name, 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(text), bytes));
}

HRESULT RemoveTree(const std::wstring& path) {
  // With a subkey name, RegDeleteTreeW removes that key itself as well.
  LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  // A key that is not there counts as removed. A first registration relies on this when it clears
  // the class key, and so does a repeated unregistration.
  return error == ERROR_FILE_NOT_FOUND ? S_OK : FromRegistryError(error);
}

// Fills one ProgID key, which leads to the class through its CLSID subkey. with_curver adds the
// link from the version-independent name to the versioned one.
HRESULT RegisterProgId(const ClassRegistration& row, const wchar_t* progid, const std::wstring& clsid,
                       bool with_curver) {
  std::wstring key = progid;
  HRESULT hr = WriteKey(key, nullptr, row.progid_description);
  if (SUCCEEDED(hr)) hr = WriteKey(key + L"\\CLSID", nullptr, clsid.c_str());
  if (SUCCEEDED(hr) && with_curver) hr = WriteKey(key + L"\\CurVer", nullptr, row.versioned_progid);
  return hr;
}

HRESULT RegisterClassKey(const ClassRegistration& row, const std::wstring& clsid,
                         const std::wstring& module_path) {
  const std::wstring key = L"CLSID\\" + clsid;
  // The class key is replaced as a whole, so no subkey of an older
  // registration (another path, another threading model) survives.
  HRESULT hr = RemoveTree(key);
  if (SUCCEEDED(hr)) hr = WriteKey(key, nullptr, row.class_description);
  if (SUCCEEDED(hr)) hr = WriteKey(key + L"\\ProgID", nullptr, row.versioned_progid);
  if (SUCCEEDED(hr)) hr = WriteKey(key + L"\\VersionIndependentProgID", nullptr, row.progid);
  if (SUCCEEDED(hr)) hr = WriteKey(key + L"\\InprocServer32", nullptr, module_path.c_str());
  if (SUCCEEDED(hr)) hr = WriteKey(key + L"\\InprocServer32", L"ThreadingModel", row.threading_model);
  // The presence of this key is the whole statement, so it is made without a value; the category
  // keys below work the same way.
  if (SUCCEEDED(hr) && (row.extras & kProgrammable)) hr = WriteKey(key + L"\\Programmable", nullptr, nullptr);
  if (SUCCEEDED(hr) && (row.extras & kSafeForScripting)) {
    const std::wstring categories = key + L"\\Implemented Categories\\";
    hr = WriteKey(categories + kCatidSafeForScripting, nullptr, nullptr);
    if (SUCCEEDED(hr)) hr = WriteKey(categories + kCatidSafeForInitializing, nullptr, nullptr);
  }
  if (SUCCEEDED(hr) && (row.extras & kTypeLibReference)) {
    hr = WriteKey(key + L"\\TypeLib", nullptr, GuidText(*Description()->type_library).c_str());
  }
  return hr;
}

HRESULT RegisterClassEntries(const ClassRegistration& row, const std::wstring& module_path) {
  const std::wstring clsid = GuidText(*row.clsid);
  HRESULT hr = RegisterProgId(row, row.versioned_progid, clsid, false);
  if (SUCCEEDED(hr)) hr = RegisterProgId(row, row.progid, clsid, (row.extras & kCurVer) != 0);
  if (SUCCEEDED(hr)) hr = RegisterClassKey(row, clsid, module_path);
  return hr;
}

// All three trees are tried whatever the earlier removals gave, and hr keeps the first failure: if
// the second fails and the third succeeds, the second's code is returned.
HRESULT UnregisterClassEntries(const ClassRegistration& row) {
  HRESULT hr = RemoveTree(row.versioned_progid);
  HRESULT next = RemoveTree(row.progid);
  if (SUCCEEDED(hr)) hr = next;
  next = RemoveTree(L"CLSID\\" + GuidText(*row.clsid));
  if (SUCCEEDED(hr)) hr = next;
  return hr;
}

// REGKIND_NONE loads the library without registering it, so unregistration can read its attributes
// with no side effect on the registry.
HRESULT LoadOwnTypeLibrary(const std::wstring& module_path, com_ptr<ITypeLib>& library) {
  return LoadTypeLibEx(module_path.c_str(), REGKIND_NONE, library.put());
}

bool IsTypeLibraryRegistered(const TLIBATTR& attributes) {
  wchar_t version[16];
  // The registry spells type library versions in hexadecimal, so version 1.10 is looked up as 1.a.
  // The longest text, \ffff.ffff, takes 11 characters with its terminator and fits the buffer.
  wsprintfW(version, L"\\%x.%x", attributes.wMajorVerNum, attributes.wMinorVerNum);
  const std::wstring path = L"TypeLib\\" + GuidText(attributes.guid) + version;
  unique_hkey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Unregisters exactly what registration wrote: version, locale and system
// kind come from the library itself. A library that is not registered
// (any more) is what unregistration wants; the platforms disagree on how
// UnRegisterTypeLib says so, hence the look first.
HRESULT UnregisterOwnTypeLibrary() {
  const std::wstring module_path = ModulePath();
  if (module_path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  com_ptr<ITypeLib> library;
  HRESULT hr = LoadOwnTypeLibrary(module_path, library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attributes = nullptr;
  hr = library->GetLibAttr(&attributes);
  if (FAILED(hr)) return hr;
  if (IsTypeLibraryRegistered(*attributes)) {
    hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                           attributes->lcid, attributes->syskind);
  }
  // The attributes belong to the library and go back to it on both paths, after their last use and
  // before the com_ptr releases the library.
  library->ReleaseTLibAttr(attributes);
  return hr;
}

}  // namespace

HRESULT RegisterServer(const ClassList& classes) {
  const std::wstring module_path = ModulePath();
  if (module_path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  for (size_t i = 0; i < classes.count; ++i) {
    HRESULT hr = RegisterClassEntries(classes.rows[i], module_path);
    if (FAILED(hr)) return hr;
  }
  com_ptr<ITypeLib> library;
  HRESULT hr = LoadOwnTypeLibrary(module_path, library);
  if (FAILED(hr)) return hr;
  // Reached only when every class was written. The library is read from the module itself, so the
  // module's path is registered as its location.
  return RegisterTypeLib(library.get(), const_cast<LPOLESTR>(module_path.c_str()), nullptr);
}

HRESULT UnregisterServer(const ClassList& classes) {
  HRESULT result = S_OK;
  for (size_t i = 0; i < classes.count; ++i) {
    HRESULT hr = UnregisterClassEntries(classes.rows[i]);
    if (SUCCEEDED(result)) result = hr;
  }
  HRESULT hr = UnregisterOwnTypeLibrary();
  if (SUCCEEDED(result)) result = hr;
  return result;
}

}  // namespace wfcom
