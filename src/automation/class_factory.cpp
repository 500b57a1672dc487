/*
 * Answers class-object requests by handing this module's class table and its length to
 * wfcom::GetClassObject.
 */
#include "automation/class_factory.h"

#include "automation/class_table.h"
#include "com/class_factory.h"

namespace wfauto {

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return wfcom::GetClassObject(wfcom::ClassList{ClassTable(), ClassCount()}, clsid, iid, out);
}

}  // namespace wfauto
