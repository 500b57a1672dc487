// The library's entry point.
#include <windows.h>

#include "automation/module.h"
#include "automation/type_library.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      wfimap4::SetModuleHandle(instance);
      // No thread needs per-thread set-up from this module.
      DisableThreadLibraryCalls(instance);
      wfimap4::MakeVersionText();
      break;
    case DLL_PROCESS_DETACH:
      // reserved is null for FreeLibrary and non-null at process exit.
      wfimap4::ReleaseTypeLibrary(reserved == nullptr ? wfimap4::UnloadKind::kFreeLibrary
                                                      : wfimap4::UnloadKind::kProcessExit);
      break;
    default:
      wfimap4::MakeVersionText();
      break;
  }
  return TRUE;
}
