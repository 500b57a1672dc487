#include "automation/type_library.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "automation/com/com_ptr.h"
#include "automation/module.h"
#include "automation/wfimap4.h"
#include "platform/sync.h"

namespace wfimap4 {
namespace {

// The library is registered under its own locale; LoadRegTypeLib looks
// for the locale it is given, then its primary language, then neutral, so
// a neutral request would never find it.
constexpr LCID kLibraryLocale = 0x409;

struct CachedInfo {
  GUID guid;
  wfcom::com_ptr<ITypeInfo> info;
};

// A function-local static: constructed on first use, thread-safe, so the
// lock exists before any object can ask for type information.
struct TypeLibraryCache {
  platform::Lock lock;
  wfcom::com_ptr<ITypeLib> library;
  std::vector<CachedInfo> infos;
};

TypeLibraryCache& Cache() {
  static TypeLibraryCache cache;
  return cache;
}

HRESULT LoadLibraryLocked(TypeLibraryCache& cache) {
  if (cache.library) return S_OK;
  HRESULT hr = LoadRegTypeLib(LIBID_WRENFOLDIMAP4Lib, 5, 0, kLibraryLocale, cache.library.put());
  if (SUCCEEDED(hr)) return hr;
  std::wstring path = ModulePath();
  if (path.empty()) return TYPE_E_CANTLOADLIBRARY;
  return LoadTypeLibEx(path.c_str(), REGKIND_NONE, cache.library.put());
}

}  // namespace

HRESULT GetTypeInfoOf(REFGUID guid, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  TypeLibraryCache& cache = Cache();
  platform::LockGuard guard(cache.lock);
  for (const CachedInfo& entry : cache.infos) {
    if (IsEqualGUID(entry.guid, guid)) {
      *info = wfcom::com_ptr<ITypeInfo>(entry.info).detach();
      return S_OK;
    }
  }
  HRESULT hr = LoadLibraryLocked(cache);
  if (FAILED(hr)) return hr;
  wfcom::com_ptr<ITypeInfo> found;
  hr = cache.library->GetTypeInfoOfGuid(guid, found.put());
  if (FAILED(hr)) return hr;
  try {
    cache.infos.push_back(CachedInfo{guid, found});
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  *info = found.detach();
  return S_OK;
}

void ReleaseTypeLibrary(UnloadKind kind) {
  TypeLibraryCache& cache = Cache();
  platform::LockGuard guard(cache.lock);
  if (kind == UnloadKind::kProcessExit) {
    for (CachedInfo& entry : cache.infos) entry.info.detach();
    cache.library.detach();
  }
  cache.infos.clear();
  cache.library.reset();
}

}  // namespace wfimap4
