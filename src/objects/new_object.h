// A new object of one of the component's own classes, for the component
// itself: created as a client would get it (module lock, final
// construction), but handed back as the C++ class so that it can be
// filled through members clients never see.
#pragma once

#include <windows.h>

#include "com/com_ptr.h"
#include "com/dispatch_object.h"

namespace wfobjects {

// T's interface is I (its first base); null when the object cannot be made.
template <class T, class I>
wfcom::com_ptr<T> NewObject() {
  I* made = nullptr;
  if (FAILED(wfcom::CreateInstance<T>(nullptr, __uuidof(I), reinterpret_cast<void**>(&made)))) {
    return nullptr;
  }
  return wfcom::com_ptr<T>::attach(static_cast<T*>(made));
}

}  // namespace wfobjects
