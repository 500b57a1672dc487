// Module-wide state of the server library: its handle, what identifies
// its type library and its errors, and its lock count.
#pragma once

#include <windows.h>

#include <string>

namespace wfcom {

// What the kit needs to know of the library it is linked into.
struct ModuleDescription {
  const GUID* type_library;     // the library identifier
  WORD major_version;
  WORD minor_version;
  LCID type_library_locale;     // the locale the library is registered under
  const wchar_t* error_source;  // the Source of every error object
};

// Set once by DllMain at the first attach, before any object exists.
// description must outlive the module (a constant).
void InitModule(HMODULE module, const ModuleDescription& description);
HMODULE ModuleHandle();
// Null until InitModule ran.
const ModuleDescription* Description();

// The module's full path; empty when it cannot be read.
std::wstring ModulePath();

// The lock count: every living object of the module and every
// IClassFactory::LockServer(TRUE) holds one. DllCanUnloadNow answers S_OK
// only at zero.
void LockModule();
void UnlockModule();
long ModuleLockCount();

// A member for every COM object whose code lives in this module: it keeps
// the module loaded while the object exists.
class ModuleLock {
 public:
  ModuleLock() { LockModule(); }
  ~ModuleLock() { UnlockModule(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace wfcom
