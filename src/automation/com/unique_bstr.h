// An owning BSTR (SysFreeString on destruction).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace wfcom {

class unique_bstr {
 public:
  unique_bstr() noexcept = default;
  explicit unique_bstr(BSTR adopted) noexcept : b_(adopted) {}
  unique_bstr(const unique_bstr&) = delete;
  unique_bstr& operator=(const unique_bstr&) = delete;
  unique_bstr(unique_bstr&& other) noexcept : b_(other.release()) {}
  unique_bstr& operator=(unique_bstr&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~unique_bstr() { reset(); }

  // A copy of text (which may hold NULs); null text gives an empty holder.
  // False only when memory ran out.
  static bool copy_of(const wchar_t* text, UINT length, unique_bstr& out) noexcept {
    out.reset();
    if (!text) return true;
    out.b_ = SysAllocStringLen(text, length);
    return out.b_ != nullptr;
  }
  static bool copy_of(BSTR text, unique_bstr& out) noexcept {
    return copy_of(text, SysStringLen(text), out);
  }

  BSTR get() const noexcept { return b_; }
  UINT length() const noexcept { return SysStringLen(b_); }
  explicit operator bool() const noexcept { return b_ != nullptr; }

  BSTR* put() noexcept {
    reset();
    return &b_;
  }
  BSTR release() noexcept { return std::exchange(b_, nullptr); }
  void reset(BSTR adopted = nullptr) noexcept {
    BSTR old = std::exchange(b_, adopted);
    if (old) SysFreeString(old);
  }

 private:
  BSTR b_ = nullptr;
};

}  // namespace wfcom
