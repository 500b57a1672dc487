#include "automation/class_factory.h"

#include <vector>

#include "automation/class_table.h"
#include "com/module.h"

namespace wfauto {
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
      wfcom::LockModule();
    } else {
      wfcom::UnlockModule();
    }
    return S_OK;
  }

 private:
  const ClassRegistration& row_;
};

}  // namespace

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const ClassRegistration* row = FindClass(clsid);
  if (!row) return CLASS_E_CLASSNOTAVAILABLE;
  // One class object per row, made on first use (a thread-safe static);
  // the vector is never resized afterwards, so the addresses stay valid.
  static std::vector<ClassFactory> factories = [] {
    std::vector<ClassFactory> made;
    made.reserve(ClassCount());
    for (size_t i = 0; i < ClassCount(); ++i) made.emplace_back(ClassTable()[i]);
    return made;
  }();
  return factories[static_cast<size_t>(row - ClassTable())].QueryInterface(iid, out);
}

}  // namespace wfauto
