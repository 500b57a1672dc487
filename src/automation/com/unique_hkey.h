// An owning registry key (RegCloseKey on destruction).
#pragma once

#include <windows.h>

#include <utility>

namespace wfcom {

class unique_hkey {
 public:
  unique_hkey() noexcept = default;
  explicit unique_hkey(HKEY adopted) noexcept : key_(adopted) {}
  unique_hkey(const unique_hkey&) = delete;
  unique_hkey& operator=(const unique_hkey&) = delete;
  unique_hkey(unique_hkey&& other) noexcept : key_(other.release()) {}
  unique_hkey& operator=(unique_hkey&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~unique_hkey() { reset(); }

  HKEY get() const noexcept { return key_; }
  explicit operator bool() const noexcept { return key_ != nullptr; }
  // Closes the held key first, since the call that receives this address overwrites it without
  // closing. Use it only to receive a new key; get() reads the present one.
  HKEY* put() noexcept {
    reset();
    return &key_;
  }
  // The caller takes over the duty to call RegCloseKey; the destructor then finds null and does
  // nothing.
  HKEY release() noexcept { return std::exchange(key_, nullptr); }
  void reset(HKEY adopted = nullptr) noexcept {
    HKEY old = std::exchange(key_, adopted);
    if (old) RegCloseKey(old);
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace wfcom
