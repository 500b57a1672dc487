/*
 * Passes the same class table and count to both directions, so unregistering covers exactly the
 * classes that registering wrote.
 */
#include "automation/registration.h"

#include "automation/class_table.h"
#include "com/server_registration.h"

namespace wfauto {

HRESULT RegisterServer() { return wfcom::RegisterServer(wfcom::ClassList{ClassTable(), ClassCount()}); }

HRESULT UnregisterServer() { return wfcom::UnregisterServer(wfcom::ClassList{ClassTable(), ClassCount()}); }

}  // namespace wfauto
