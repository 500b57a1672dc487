// What every collection of data objects shares: an ordered sequence of
// element objects, indexed from 1 by clients, each element held once by
// the collection and handed out as VT_DISPATCH.
//
//   class Mailboxes final
//       : public DeletableCollection<Mailboxes, IWFIMAP4Mailboxes, Mailbox, IWFIMAP4Mailbox> {};
//
// Collection gives Count, Item, _NewEnum and the component's RemoveFirst
// and AppendNew (plus Append, which hands the new element back as its C++
// class); DeletableCollection adds Delete and DeleteAll.
//
// The elements are kept in one array, so appending N of them costs O(N)
// and emptying is one pass. A lock guards the array: a client may read a
// collection from another thread (or from a message its thread dispatches
// during a request) while the worker fills it. Elements are released
// outside the lock, since releasing one may run arbitrary code.
//
// ElementInit is called on every new element before it is appended (the
// recipients collection gives its recipients empty texts).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>
#include <vector>

#include "com/com_ptr.h"
#include "com/dispatch_object.h"
#include "com/enumerator.h"
#include "objects/new_object.h"
#include "platform/sync.h"

namespace wfobjects {

// IEnumVARIANT over a snapshot of elements.
struct ElementEnumTraits {
  using Interface = IEnumVARIANT;
  using Item = wfcom::com_ptr<IDispatch>;
  using Raw = VARIANT;
  static REFIID iid() { return IID_IEnumVARIANT; }
  static void CopyOut(const Item& item, VARIANT* out) {
    VariantInit(out);
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = item.get();
    item->AddRef();
  }
};

template <class Element>
struct NoElementInit {
  static HRESULT Init(Element&) { return S_OK; }
};

template <class Derived, class Interface, class Element, class ElementInterface,
          class ElementInit = NoElementInit<Element>>
class Collection : public wfcom::DispatchObject<Derived, Interface> {
 public:
  STDMETHODIMP get_Count(long* pVal) override {
    if (!pVal) return E_POINTER;
    platform::LockGuard hold(lock_);
    *pVal = static_cast<long>(elements_.size());
    return S_OK;
  }

  STDMETHODIMP get__NewEnum(IUnknown** pVal) override {
    return this->Boundary([&]() -> HRESULT {
      if (!pVal) return E_POINTER;
      *pVal = nullptr;
      std::vector<wfcom::com_ptr<IDispatch>> copy;
      {
        platform::LockGuard hold(lock_);
        copy.reserve(elements_.size());
        for (const wfcom::com_ptr<Element>& e : elements_) copy.emplace_back(AsDispatch(e.get()));
      }
      wfcom::com_ptr<IEnumVARIANT> items = wfcom::Enumerator<ElementEnumTraits>::Make(std::move(copy));
      if (!items) return E_OUTOFMEMORY;
      *pVal = items.detach();
      return S_OK;
    });
  }

  STDMETHODIMP get_Item(long Index, VARIANT* pVal) override {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    V_VT(pVal) = VT_UNKNOWN;
    V_UNKNOWN(pVal) = nullptr;
    wfcom::com_ptr<Element> found = At(Index);
    if (!found) return this->Boundary([] { return E_INVALIDARG; });
    V_VT(pVal) = VT_DISPATCH;
    V_DISPATCH(pVal) = AsDispatch(found.detach());
    return S_OK;
  }

  STDMETHODIMP RemoveFirst() override {
    RemoveAt(1);
    return S_OK;
  }

  STDMETHODIMP AppendNew() override {
    return this->Boundary([&] { return Append() ? S_OK : E_OUTOFMEMORY; });
  }

  // A new element at the end, with its default values; null (nothing
  // appended) when memory runs out. The collection keeps one reference;
  // the pointer stays valid while the caller holds the collection and
  // does not remove the element.
  Element* Append() {
    wfcom::com_ptr<Element> made = NewObject<Element, ElementInterface>();
    if (!made || FAILED(ElementInit::Init(*made.get()))) return nullptr;
    Element* raw = made.get();
    try {
      platform::LockGuard hold(lock_);
      elements_.push_back(std::move(made));
    } catch (...) {
      return nullptr;
    }
    return raw;
  }

  // Element i (1-based) with a new reference, or null when out of range.
  wfcom::com_ptr<Element> At(long index) {
    platform::LockGuard hold(lock_);
    if (index < 1 || static_cast<size_t>(index) > elements_.size()) return nullptr;
    return elements_[static_cast<size_t>(index) - 1];
  }

  long size() {
    platform::LockGuard hold(lock_);
    return static_cast<long>(elements_.size());
  }

  // Every element removed, released first to last.
  void Clear() {
    std::vector<wfcom::com_ptr<Element>> removed;
    {
      platform::LockGuard hold(lock_);
      removed.swap(elements_);
    }
    for (wfcom::com_ptr<Element>& e : removed) e.reset();
  }

  // Element i (1-based) removed; false when out of range.
  bool RemoveAt(long index) {
    wfcom::com_ptr<Element> removed;
    {
      platform::LockGuard hold(lock_);
      if (index < 1 || static_cast<size_t>(index) > elements_.size()) return false;
      const auto at = elements_.begin() + (index - 1);
      removed = std::move(*at);
      elements_.erase(at);
    }
    return true;
  }

  // JScript's Enumerator asks for _NewEnum as a method only.
  STDMETHODIMP Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* arg_error) override {
    if (dispid == DISPID_NEWENUM && (flags & DISPATCH_METHOD)) flags |= DISPATCH_PROPERTYGET;
    return wfcom::DispatchObject<Derived, Interface>::Invoke(dispid, iid, locale, flags, params,
                                                             result, exception, arg_error);
  }

 protected:
  Collection() = default;
  ~Collection() = default;

 private:
  static IDispatch* AsDispatch(Element* e) { return static_cast<ElementInterface*>(e); }

  platform::Lock lock_;
  std::vector<wfcom::com_ptr<Element>> elements_;
};

template <class Derived, class Interface, class Element, class ElementInterface,
          class ElementInit = NoElementInit<Element>>
class DeletableCollection
    : public Collection<Derived, Interface, Element, ElementInterface, ElementInit> {
 public:
  STDMETHODIMP Delete(long I) override {
    if (this->RemoveAt(I)) return S_OK;
    return this->Boundary([] { return E_INVALIDARG; });
  }
  STDMETHODIMP DeleteAll() override {
    this->Clear();
    return S_OK;
  }

 protected:
  DeletableCollection() = default;
  ~DeletableCollection() = default;
};

}  // namespace wfobjects
