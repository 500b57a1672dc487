// The four exports of the library (named in wfimap4.def).
#include <windows.h>

#include "automation/class_factory.h"
#include "automation/registration.h"
#include "com/module.h"

// COM may unload the library only on S_OK, so one outstanding lock is enough to answer S_FALSE.
STDAPI DllCanUnloadNow() { return wfcom::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  // A C++ exception must not cross the COM boundary, so any throw becomes an HRESULT and the out
  // pointer is cleared.
  try {
    return wfauto::GetClassObject(clsid, iid, out);
  } catch (...) {
    if (out) *out = nullptr;
    return E_OUTOFMEMORY;
  }
}

STDAPI DllRegisterServer() {
  try {
    return wfauto::RegisterServer();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

STDAPI DllUnregisterServer() {
  try {
    return wfauto::UnregisterServer();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
