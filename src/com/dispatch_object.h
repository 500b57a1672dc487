// The base of every class of the type library.
//
//   class Mailbox final : public wfcom::DispatchObject<Mailbox, IWFIMAP4Mailbox> {
//    public:
//     STDMETHODIMP get_Name(BSTR* pVal) override {
//       return Boundary([&] { return wfcom::GetString(pVal, name_.get()); });
//     }
//
//    private:
//     wfcom::unique_bstr name_;
//   };
//
// with &wfcom::CreateInstance<Mailbox> as its class table row's creation
// function (com/member_shapes.h has GetString and the other shapes).
//
// It gives the class its reference count and module lock, IUnknown for
// IUnknown, IDispatch, Interface, ISupportErrorInfo and every interface in
// Extras, IDispatch through the module's cached type information for
// Interface, ISupportErrorInfo for Interface, and Boundary, the exception
// boundary every member body runs in. Every object may be aggregated:
// its inner (non-delegating) unknown owns the reference count, and every
// other interface's IUnknown goes to the controlling unknown (the outer
// object, or the inner unknown).
//
// Derived's destructor runs in the final Release, so it must be
// accessible here (implicit, or public); Derived's members own what it
// holds. A class whose construction can fail declares a public
// HRESULT FinalConstruct(); CreateInstance runs it before the first
// interface is handed out, and a failure destroys the object. A class
// that answers for an interface of an inner object it aggregates (the
// free-threaded marshaler) declares a public
// HRESULT QueryAggregated(REFIID iid, void** out), asked for every
// interface the base does not know; it makes the inner object with
// ControllingUnknown() as its outer.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>

#include <atomic>
#include <new>
#include <utility>

#include "com/com_ptr.h"
#include "com/member_boundary.h"
#include "com/module.h"
#include "com/type_library.h"

namespace wfcom {

// Whether an object that implements I answers QueryInterface for iid: I's
// own identifier and those of the interfaces it extends (other than
// IUnknown and IDispatch, which the base answers itself).
// Specialise it for an interface that extends another one clients ask for.
template <class I>
struct InterfaceIdentity {
  static bool Matches(REFIID iid) { return IsEqualIID(iid, __uuidof(I)); }
};
template <>
struct InterfaceIdentity<IProvideClassInfo2> {
  static bool Matches(REFIID iid) {
    return IsEqualIID(iid, __uuidof(IProvideClassInfo2)) ||
           IsEqualIID(iid, __uuidof(IProvideClassInfo));
  }
};

template <class T>
HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out);

template <class Derived, class Interface, class... Extras>
class DispatchObject : public Interface, public ISupportErrorInfo, public Extras... {
 public:
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  // IUnknown (delegating)
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    return controlling_->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return controlling_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return controlling_->Release(); }

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return GetTypeInfoOf(__uuidof(Interface), info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                             DISPID* dispids) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    com_ptr<ITypeInfo> info;
    HRESULT hr = GetTypeInfoOf(__uuidof(Interface), info.put());
    if (FAILED(hr)) return hr;
    return info->GetIDsOfNames(names, count, dispids);
  }
  STDMETHODIMP Invoke(DISPID dispid, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* arg_error) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    com_ptr<ITypeInfo> info;
    HRESULT hr = GetTypeInfoOf(__uuidof(Interface), info.put());
    if (FAILED(hr)) return hr;
    return info->Invoke(static_cast<Interface*>(this), dispid, flags, params, result, exception,
                        arg_error);
  }

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, __uuidof(Interface)) ? S_OK : S_FALSE;
  }

  // Nothing to do; a class with a construction step that can fail hides it.
  HRESULT FinalConstruct() { return S_OK; }
  // No aggregated inner object; a class with one hides it.
  HRESULT QueryAggregated(REFIID, void**) { return E_NOINTERFACE; }

 protected:
  DispatchObject() = default;
  ~DispatchObject() = default;

  // Runs the body of a member of Interface (see RunMember).
  template <class Body>
  HRESULT Boundary(Body&& body) noexcept {
    return RunMember(__uuidof(Interface), std::forward<Body>(body));
  }

  // Whether a Release now could be the last one: for an aggregated object
  // always (its count is the outer object's, not ours to read).
  bool MayHoldLastReference() const { return controlling_ != &inner_ || refs_.load() <= 1; }

  // The unknown an inner object aggregated by this one gets as its outer.
  IUnknown* ControllingUnknown() const { return controlling_; }

 private:
  template <class T>
  friend HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out);

  // The reference-counting identity of the object.
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(DispatchObject& owner) : owner_(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
      return owner_.InnerQueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++owner_.refs_; }
    STDMETHODIMP_(ULONG) Release() override {
      ULONG left = --owner_.refs_;
      if (left == 0) delete static_cast<Derived*>(&owner_);
      return left;
    }

   private:
    DispatchObject& owner_;
  };

  // Before the first reference is handed out.
  void AttachOuter(IUnknown* outer) { controlling_ = outer ? outer : &inner_; }
  IUnknown* NonDelegatingUnknown() { return &inner_; }

  HRESULT InnerQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IUnknown* found = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      found = &inner_;
    } else if (IsEqualIID(iid, IID_IDispatch) || InterfaceIdentity<Interface>::Matches(iid)) {
      found = static_cast<Interface*>(this);
    } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
      found = static_cast<ISupportErrorInfo*>(this);
    } else if (!((InterfaceIdentity<Extras>::Matches(iid) &&
                  (found = static_cast<Extras*>(this)) != nullptr) ||
                 ...)) {
      // The inner object's answer counts its reference itself.
      return static_cast<Derived*>(this)->QueryAggregated(iid, out);
    }
    // Through the interface itself, so that an aggregate's outer object
    // counts the reference.
    found->AddRef();
    *out = found;
    return S_OK;
  }

  ModuleLock module_lock_;
  InnerUnknown inner_{*this};
  IUnknown* controlling_ = &inner_;  // the outer object, or &inner_
  std::atomic<ULONG> refs_{1};
};

// The class object's creation function for T (the shape of a class table
// row): a new T, aggregated by outer when it is not null (iid must then be
// IID_IUnknown and the result is T's inner unknown), finally constructed,
// queried for iid.
template <class T>
HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  T* object = new (std::nothrow) T();
  if (!object) return E_OUTOFMEMORY;
  object->AttachOuter(outer);
  // A failed construction releases the object with the last reference.
  com_ptr<IUnknown> inner = com_ptr<IUnknown>::attach(object->NonDelegatingUnknown());
  HRESULT hr = object->FinalConstruct();
  if (FAILED(hr)) return hr;
  return inner->QueryInterface(iid, out);
}

}  // namespace wfcom
