// The add-on library's entry point and its four exports (named in
// wfsecure.def).
#include <winsock2.h>
#include <windows.h>

#include "com/class_factory.h"
#include "com/module.h"
#include "com/server_registration.h"
#include "com/type_library.h"
#include "secure/class_table.h"
#include "secure/wfsecure.h"

namespace {

const wfcom::ModuleDescription kModule = {&LIBID_WRENFOLDSECURELib, 1, 0, 0, L"Wrenfold.SecureChannel"};

// Winsock for the module's whole life: a channel may be used from any
// thread of the process.
bool g_winsock = false;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      wfcom::InitModule(instance, kModule);
      DisableThreadLibraryCalls(instance);
      WSADATA data;
      g_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
      break;
    }
    case DLL_PROCESS_DETACH:
      wfcom::ReleaseTypeLibrary(reserved == nullptr ? wfcom::UnloadKind::kFreeLibrary
                                                    : wfcom::UnloadKind::kProcessExit);
      // At process exit Winsock may be gone already.
      if (g_winsock && reserved == nullptr) WSACleanup();
      break;
    default:
      break;
  }
  return TRUE;
}

STDAPI DllCanUnloadNow() { return wfcom::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  try {
    return wfcom::GetClassObject(wfsecure::Classes(), clsid, iid, out);
  } catch (...) {
    if (out) *out = nullptr;
    return E_OUTOFMEMORY;
  }
}

STDAPI DllRegisterServer() {
  try {
    return wfcom::RegisterServer(wfsecure::Classes());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

STDAPI DllUnregisterServer() {
  try {
    return wfcom::UnregisterServer(wfsecure::Classes());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
