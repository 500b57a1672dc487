// The kinds of system resource the COM layer owns, each a unique_resource
// (com/unique_resource.h) with its traits.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "com/unique_resource.h"

namespace wfcom {

// Null is empty: events, threads.
using handle_traits = handle_value_traits<HANDLE, &CloseHandle>;
// INVALID_HANDLE_VALUE is empty: files.
using hfile_traits = handle_value_traits<HANDLE, &CloseHandle, -1>;
using hkey_traits = handle_value_traits<HKEY, &RegCloseKey>;
using bstr_traits = handle_value_traits<BSTR, &SysFreeString>;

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
