#include "automation/module.h"

#include <atomic>
#include <vector>

namespace wfimap4 {
namespace {

HMODULE g_module = nullptr;
std::atomic<long> g_lock_count{0};

}  // namespace

void SetModuleHandle(HMODULE module) { g_module = module; }
HMODULE ModuleHandle() { return g_module; }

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

}  // namespace wfimap4
