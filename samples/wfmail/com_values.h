// Reading the component's values the way every command does: a string
// property in the console's code page, and the object a VARIANT holds as
// one of its interfaces (the VARIANT is cleared).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "com/com_ptr.h"
#include "com/unique_handles.h"
#include "console_output.h"

namespace wfmail {

template <class Object>
std::string TextOf(Object* object, HRESULT (STDMETHODCALLTYPE Object::*getter)(BSTR*)) {
  wfcom::unique_bstr text;
  if (FAILED((object->*getter)(text.put())) || !text) return std::string();
  return ToConsole(std::wstring(text.get(), SysStringLen(text.get())));
}

template <class Interface>
wfcom::com_ptr<Interface> TakeObject(VARIANT& value, REFIID iid) {
  wfcom::com_ptr<Interface> out;
  if (V_VT(&value) == VT_DISPATCH && V_DISPATCH(&value) != nullptr) {
    V_DISPATCH(&value)->QueryInterface(iid, out.put_void());
  }
  VariantClear(&value);
  return out;
}

}  // namespace wfmail
