// The class objects handed out by DllGetClassObject: one per row of the
// class table, living as long as the module.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace wfauto {

// The class object of clsid, with a reference for the caller, queried for
// iid. CLASS_E_CLASSNOTAVAILABLE for a class the module does not serve.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);

}  // namespace wfauto
