// The module description the kit's tests run under: the system's OLE
// Automation type library (stdole2, registered in every prefix) stands in
// for the component's own.
#pragma once

#include "com/module.h"

namespace kittest {

constexpr wchar_t kErrorSource[] = L"wfcom.kit.test";

inline void UseTestModule() {
  static const GUID kStdOle = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  static const wfcom::ModuleDescription kModule = {&kStdOle, 2, 0, 0, kErrorSource};
  wfcom::InitModule(nullptr, kModule);
}

}  // namespace kittest
