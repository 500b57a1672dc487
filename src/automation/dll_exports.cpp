// The four exports of the library (named in wfimap4.def).
#include <windows.h>

#include "automation/class_factory.h"
#include "automation/module.h"
#include "automation/registration.h"

STDAPI DllCanUnloadNow() { return wfimap4::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  try {
    return wfimap4::GetClassObject(clsid, iid, out);
  } catch (...) {
    if (out) *out = nullptr;
    return E_OUTOFMEMORY;
  }
}

STDAPI DllRegisterServer() {
  try {
    return wfimap4::RegisterServer();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

STDAPI DllUnregisterServer() {
  try {
    return wfimap4::UnregisterServer();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
