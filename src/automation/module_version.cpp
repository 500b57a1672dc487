// The version text, read from the module's own VERSIONINFO at load.
#include <windows.h>

#include <string>

#include <cstdio>
#include <vector>

#include "automation/module_version.h"
#include "com/module.h"

namespace wfauto {
namespace {

// Written once under the loader lock (DllMain is serialised), read by any
// thread afterwards.
char g_version_text[64] = "";

bool ReadFileVersion(const std::wstring& path, VS_FIXEDFILEINFO& out) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return false;
  void* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueW(block.data(), L"\\", &fixed, &fixed_size) || fixed == nullptr ||
      fixed_size < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  out = *static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return out.dwSignature == VS_FFI_SIGNATURE;
}

}  // namespace

void MakeVersionText() {
  if (g_version_text[0] != '\0') return;
  try {
    std::wstring path = wfcom::ModulePath();
    VS_FIXEDFILEINFO info{};
    if (path.empty() || !ReadFileVersion(path, info)) return;
    std::snprintf(g_version_text, sizeof g_version_text, "%d, %d, %d, %d",
                  static_cast<int>(HIWORD(info.dwFileVersionMS)),
                  static_cast<int>(LOWORD(info.dwFileVersionMS)),
                  static_cast<int>(HIWORD(info.dwFileVersionLS)),
                  static_cast<int>(LOWORD(info.dwFileVersionLS)));
  } catch (...) {
    // Out of memory at load: the text stays empty, as for a missing resource.
    g_version_text[0] = '\0';
  }
}

const char* VersionText() { return g_version_text; }

}  // namespace wfauto
