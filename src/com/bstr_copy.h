// Copies of automation strings into owners.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "com/unique_handles.h"

namespace wfcom {

// A copy of text (which may hold NULs); null text gives an empty owner.
// False only when memory ran out.
inline bool CopyString(const wchar_t* text, UINT length, unique_bstr& out) noexcept {
  out.reset();
  if (!text) return true;
  out.reset(SysAllocStringLen(text, length));
  return static_cast<bool>(out);
}
inline bool CopyString(BSTR text, unique_bstr& out) noexcept {
  return CopyString(text, SysStringLen(text), out);
}

// A copy of text for a client, which always gets a string: null text
// gives an empty one. False only when memory ran out.
inline bool CopyStringOrEmpty(BSTR text, unique_bstr& out) noexcept {
  return text ? CopyString(text, out) : CopyString(L"", 0, out);
}

}  // namespace wfcom
