// A COM enumerator (IEnumXxx) over a snapshot of items.
//
// Traits give the interface, its IID, the stored item type (which owns its
// references) and how an item is handed out (with a new reference):
//   using Interface = IEnumConnections;  using Item = ...;  using Raw = CONNECTDATA;
//   static REFIID iid();  static void CopyOut(const Item&, Raw*);
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "com/make_com_object.h"
#include "com/module.h"

namespace wfcom {

template <class Traits>
class Enumerator final : public Traits::Interface {
 public:
  using Item = typename Traits::Item;
  using Raw = typename Traits::Raw;

  Enumerator(std::vector<Item> items, size_t position)
      : items_(std::move(items)), position_(position) {}

  // Builds one over items; null when memory ran out.
  static com_ptr<typename Traits::Interface> Make(std::vector<Item> items) {
    try {
      return com_ptr<typename Traits::Interface>::attach(
          MakeComObject<Enumerator>(std::move(items), size_t{0}).detach());
    } catch (...) {
      return nullptr;
    }
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Traits::iid())) {
      *out = static_cast<typename Traits::Interface*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP Next(ULONG count, Raw* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (count == 0) return S_OK;
    if (!out) return E_POINTER;
    // Only a request for one item may leave the count out.
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG done = 0;
    while (done < count && position_ < items_.size()) {
      Traits::CopyOut(items_[position_], &out[done]);
      ++done;
      ++position_;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    size_t left = items_.size() - position_;
    if (count > left) {
      position_ = items_.size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(typename Traits::Interface** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      com_ptr<Enumerator> copy = MakeComObject<Enumerator>(items_, position_);
      if (!copy) return E_OUTOFMEMORY;
      *out = copy.detach();
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  ~Enumerator() = default;

  ModuleLock module_lock_;
  std::atomic<ULONG> refs_{1};
  std::vector<Item> items_;
  size_t position_;
};

}  // namespace wfcom
