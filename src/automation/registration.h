// What DllRegisterServer and DllUnregisterServer do.
#pragma once

#include <windows.h>

namespace wfauto {

// Writes the registry entries of every class in table order, then
// registers the type library. Returns the first failure.
HRESULT RegisterServer();

// Removes the entries of every class (the ProgID keys and the class key;
// the CLSID key itself stays) and unregisters the type library. Entries
// that are already gone are not an error.
HRESULT UnregisterServer();

}  // namespace wfauto
