#include "com/module.h"

#include <atomic>
#include <vector>

namespace wfcom {
namespace {

HMODULE g_module = nullptr;
const ModuleDescription* g_description = nullptr;
std::atomic<long> g_lock_count{0};

}  // namespace

void InitModule(HMODULE module, const ModuleDescription& description) {
  g_module = module;
  g_description = &description;
}
HMODULE ModuleHandle() { return g_module; }
const ModuleDescription* Description() { return g_description; }

std::wstring ModulePath() {
  // The path may be longer than MAX_PATH; GetModuleFileNameW truncates
  // silently (returning the buffer size), so grow until it fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(g_module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::wstring();
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() >= 32768) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}

void LockModule() { g_lock_count.fetch_add(1); }
void UnlockModule() { g_lock_count.fetch_sub(1); }
long ModuleLockCount() { return g_lock_count.load(); }

}  // namespace wfcom
