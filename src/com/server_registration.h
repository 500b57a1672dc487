// What DllRegisterServer and DllUnregisterServer do for a module's classes
// and its type library (the one com/module.h names).
#pragma once

#include <windows.h>

#include "com/class_registration.h"

namespace wfcom {

// Writes the registry entries of every class in table order, then
// registers the type library. Returns the first failure.
HRESULT RegisterServer(const ClassList& classes);

// Removes the entries of every class (the ProgID keys and the class key;
// the CLSID key itself stays) and unregisters the type library. Entries
// that are already gone are not an error.
HRESULT UnregisterServer(const ClassList& classes);

}  // namespace wfcom
