#include "com/class_factory.h"

#include <vector>

#include "com/module.h"

namespace wfcom {
namespace {

// A class object is part of the module, not a living object of it: its
// references do not hold the module (only LockServer does), as clients
// that cache a class object expect DllCanUnloadNow to reflect their locks.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const ClassRegistration& row) : row_(row) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An aggregated object can only be handed to its outer object as its
    // inner unknown.
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    try {
      return row_.create(outer, iid, out);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      LockModule();
    } else {
      UnlockModule();
    }
    return S_OK;
  }

 private:
  const ClassRegistration& row_;
};

}  // namespace

HRESULT GetClassObject(const ClassList& classes, REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  size_t index = 0;
  while (index < classes.count && !IsEqualCLSID(*classes.rows[index].clsid, clsid)) ++index;
  if (index == classes.count) return CLASS_E_CLASSNOTAVAILABLE;
  // One class object per row, made on first use (a thread-safe static);
  // a module has one table, and the vector is never resized afterwards,
  // so the addresses stay valid.
  static std::vector<ClassFactory> factories = [&classes] {
    std::vector<ClassFactory> made;
    made.reserve(classes.count);
    for (size_t i = 0; i < classes.count; ++i) made.emplace_back(classes.rows[i]);
    return made;
  }();
  return factories[index].QueryInterface(iid, out);
}

}  // namespace wfcom
