// The class objects handed out by DllGetClassObject: one per row of the
// module's class table, living as long as the module.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "com/class_registration.h"

namespace wfcom {

// The class object of clsid, with a reference for the caller, queried for
// iid. CLASS_E_CLASSNOTAVAILABLE for a class the module does not serve.
// classes must be the module's one table, the same at every call.
HRESULT GetClassObject(const ClassList& classes, REFCLSID clsid, REFIID iid, void** out);

}  // namespace wfcom
