// The ANSI code page, Win32 backend: whatever the system's is.
#include <windows.h>

#include <new>

#include "platform/codepage.h"

namespace platform {

uint32_t AnsiCodePage() { return GetACP(); }

const char* NextChar(const char* p) {
  if (p == nullptr || *p == '\0') return p;
  return CharNextA(p);
}

bool AnsiToUtf16(const char* text, std::u16string& out) {
  out.clear();
  if (text == nullptr) return false;
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);  // with the NUL
  if (n <= 0) return false;
  try {
    out.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(&out[0]), n) != n) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(n - 1));
  return true;
}

bool Utf16ToAnsi(const char16_t* text, std::string& out) {
  out.clear();
  if (text == nullptr) return false;
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t");
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(text);
  // No best-fit mapping: a character the code page lacks becomes the
  // default character ('?'), as on the POSIX backend, instead of a
  // look-alike (a full-width '\' turning into a path separator).
  UINT acp = GetACP();
  DWORD flags = (acp == CP_UTF8 || acp == 54936) ? 0 : WC_NO_BEST_FIT_CHARS;
  int n = WideCharToMultiByte(CP_ACP, flags, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  try {
    out.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (WideCharToMultiByte(CP_ACP, flags, wide, -1, &out[0], n, nullptr, nullptr) != n) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(n - 1));
  return true;
}

}  // namespace platform
