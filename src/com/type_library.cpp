#include "com/type_library.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "com/com_ptr.h"
#include "com/module.h"
#include "platform/sync.h"

namespace wfcom {
namespace {

struct CachedInfo {
  GUID guid;
  com_ptr<ITypeInfo> info;
};

// A function-local static: constructed on first use, thread-safe, so the
// lock exists before any object can ask for type information.
struct TypeLibraryCache {
  platform::Lock lock;
  com_ptr<ITypeLib> library;
  std::vector<CachedInfo> infos;
};

TypeLibraryCache& Cache() {
  static TypeLibraryCache cache;
  return cache;
}

HRESULT LoadLibraryLocked(TypeLibraryCache& cache) {
  if (cache.library) return S_OK;
  const ModuleDescription* module = Description();
  if (!module) return TYPE_E_CANTLOADLIBRARY;
  // The library is asked for under its own locale: LoadRegTypeLib looks
  // for the locale it is given, then its primary language, then neutral,
  // so a neutral request would never find it.
  HRESULT hr = LoadRegTypeLib(*module->type_library, module->major_version, module->minor_version,
                              module->type_library_locale, cache.library.put());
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
      *info = com_ptr<ITypeInfo>(entry.info).detach();
      return S_OK;
    }
  }
  HRESULT hr = LoadLibraryLocked(cache);
  if (FAILED(hr)) return hr;
  com_ptr<ITypeInfo> found;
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

}  // namespace wfcom
