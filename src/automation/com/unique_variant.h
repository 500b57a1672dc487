// An owning VARIANT (VariantClear on destruction).
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace wfcom {

class unique_variant {
 public:
  unique_variant() noexcept { VariantInit(&v_); }
  unique_variant(const unique_variant&) = delete;
  unique_variant& operator=(const unique_variant&) = delete;
  ~unique_variant() { VariantClear(&v_); }

  VARIANT* get() noexcept { return &v_; }
  const VARIANT* get() const noexcept { return &v_; }
  VARIANT* operator->() noexcept { return &v_; }
  const VARIANT* operator->() const noexcept { return &v_; }

  // Clears what is held and hands out the VARIANT as an out-parameter.
  VARIANT* put() noexcept {
    VariantClear(&v_);
    return &v_;
  }
  // Moves the value into an out-parameter that the caller has initialised
  // (or that holds nothing to free); leaves this one empty.
  void release_to(VARIANT* out) noexcept {
    *out = v_;
    VariantInit(&v_);
  }

 private:
  VARIANT v_;
};

}  // namespace wfcom
