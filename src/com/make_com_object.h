// Allocation of the kit's own small COM objects (enumerators).
//
// The object starts with one reference, owned by the returned pointer, and
// deletes itself in its final Release. Classes of the type library are
// made through DispatchObject (com/dispatch_object.h) instead.
#pragma once

#include <new>
#include <utility>

#include "com/com_ptr.h"

namespace wfcom {

// Null when memory ran out.
template <class T, class... Args>
com_ptr<T> MakeComObject(Args&&... args) {
  return com_ptr<T>::attach(new (std::nothrow) T(std::forward<Args>(args)...));
}

}  // namespace wfcom
