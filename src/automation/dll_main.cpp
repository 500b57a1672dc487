// The library's entry point.
#include <windows.h>

#include "automation/module_version.h"
#include "automation/wfimap4.h"
#include "com/module.h"
#include "com/type_library.h"

namespace {

// The type library is registered under its own locale, 0x409.
const wfcom::ModuleDescription kModule = {&LIBID_WRENFOLDIMAP4Lib, 5, 0, 0x409, L"Wrenfold.IMAP4"};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      wfcom::InitModule(instance, kModule);
      // No thread needs per-thread set-up from this module.
      DisableThreadLibraryCalls(instance);
      wfauto::MakeVersionText();
      break;
    case DLL_PROCESS_DETACH:
      // reserved is null for FreeLibrary and non-null at process exit.
      wfcom::ReleaseTypeLibrary(reserved == nullptr ? wfcom::UnloadKind::kFreeLibrary
                                                    : wfcom::UnloadKind::kProcessExit);
      break;
    default:
      wfauto::MakeVersionText();
      break;
  }
  return TRUE;
}
