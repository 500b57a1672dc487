// The kinds of system resource the COM layer owns, each a unique_resource
// (com/unique_resource.h) with its traits.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "com/unique_resource.h"

namespace wfcom {

// Kernel handles that are empty when null (events, threads).
struct handle_traits {
  using value_type = HANDLE;
  static HANDLE empty() noexcept { return nullptr; }
  static bool is_empty(HANDLE h) noexcept { return h == nullptr; }
  static void close(HANDLE h) noexcept { CloseHandle(h); }
};

// Kernel handles that are empty when INVALID_HANDLE_VALUE (files).
struct hfile_traits {
  using value_type = HANDLE;
  static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool is_empty(HANDLE h) noexcept { return h == INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) noexcept { CloseHandle(h); }
};

struct hkey_traits {
  using value_type = HKEY;
  static HKEY empty() noexcept { return nullptr; }
  static bool is_empty(HKEY key) noexcept { return key == nullptr; }
  static void close(HKEY key) noexcept { RegCloseKey(key); }
};

struct bstr_traits {
  using value_type = BSTR;
  static BSTR empty() noexcept { return nullptr; }
  static bool is_empty(BSTR text) noexcept { return text == nullptr; }
  static void close(BSTR text) noexcept { SysFreeString(text); }
};

// A VARIANT held by value; VT_EMPTY is empty. release() moves the value
// out (into an out-parameter the caller has initialised or that holds
// nothing to free) and leaves VT_EMPTY behind.
struct variant_traits {
  using value_type = VARIANT;
  static VARIANT empty() noexcept {
    VARIANT v;
    VariantInit(&v);
    return v;
  }
  static bool is_empty(const VARIANT& v) noexcept { return v.vt == VT_EMPTY; }
  static void close(VARIANT v) noexcept { VariantClear(&v); }
};

using unique_handle = unique_resource<handle_traits>;
using unique_hfile = unique_resource<hfile_traits>;
using unique_hkey = unique_resource<hkey_traits>;
using unique_bstr = unique_resource<bstr_traits>;
using unique_variant = unique_resource<variant_traits>;

}  // namespace wfcom
