// The module's type library (com/module.h names it), loaded once and
// shared by all objects.
//
// Dispatch of the dual interfaces goes through the type library's
// ITypeInfo, so IDispatch and the v-table can never disagree. The library
// is taken from the registry when it is registered and otherwise from the
// module itself (a client that loads the DLL without registering it still
// gets working IDispatch).
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace wfcom {

// The type information of the interface or coclass with this GUID; on
// success *info holds a new reference. Thread-safe; a failed load is
// retried on the next call.
HRESULT GetTypeInfoOf(REFGUID guid, ITypeInfo** info);

// Empties the cache at module unload. On FreeLibrary the references are
// given back; at process exit they are abandoned, because oleaut32 may
// already be gone and the process takes the memory with it.
enum class UnloadKind { kFreeLibrary, kProcessExit };
void ReleaseTypeLibrary(UnloadKind kind);

}  // namespace wfcom
