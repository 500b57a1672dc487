// Module-wide state of wfimap4.dll: its handle, its lock count and the
// version text made from its own version resource.
#pragma once

#include <windows.h>

#include <string>

namespace wfimap4 {

// Set once by DllMain at the first attach.
void SetModuleHandle(HMODULE module);
HMODULE ModuleHandle();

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

// "major, minor, release, build" of the module's file version, e.g.
// "5, 0, 1, 1"; empty when the file or its version resource cannot be
// read. MakeVersionText is idempotent and cheap after the first success.
void MakeVersionText();
const char* VersionText();

}  // namespace wfimap4
