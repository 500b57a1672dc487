// Allocation of this module's COM objects.
//
// These two helpers are the only places where COM objects are allocated:
// each object starts with one reference, owned by the returned pointer,
// and deletes itself in its final Release.
#pragma once

#include <new>
#include <utility>

#include "automation/com/com_ptr.h"

namespace wfcom {

// A non-aggregatable object: T's own AddRef/Release manage it.
template <class T, class... Args>
com_ptr<T> MakeComObject(Args&&... args) {
  return com_ptr<T>::attach(new (std::nothrow) T(std::forward<Args>(args)...));
}

// An aggregatable object: the result holds the reference on its inner
// (non-delegating) unknown, which is the only owner the object has while
// an outer object aggregates it. *object gives access for the final
// construction step; it is valid while the result holds the reference.
template <class T, class... Args>
com_ptr<IUnknown> MakeAggregatableObject(T** object, Args&&... args) {
  T* made = new (std::nothrow) T(std::forward<Args>(args)...);
  *object = made;
  return com_ptr<IUnknown>::attach(made ? made->NonDelegatingUnknown() : nullptr);
}

}  // namespace wfcom
