// Owning kernel handles: unique_handle treats null as empty (events,
// threads), unique_hfile treats INVALID_HANDLE_VALUE as empty (files).
#pragma once

#include <windows.h>

#include <utility>

namespace wfcom {

// Empty is a function rather than a value because INVALID_HANDLE_VALUE is an integer cast to a
// pointer, which cannot be a template argument. It has to return what the creating call gives on
// failure, or the bool test would take a failed handle for an open one.
template <HANDLE (*Empty)()>
class basic_unique_handle {
 public:
  basic_unique_handle() noexcept = default;
  explicit basic_unique_handle(HANDLE adopted) noexcept : h_(adopted) {}
  basic_unique_handle(const basic_unique_handle&) = delete;
  basic_unique_handle& operator=(const basic_unique_handle&) = delete;
  basic_unique_handle(basic_unique_handle&& other) noexcept : h_(other.release()) {}
  basic_unique_handle& operator=(basic_unique_handle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~basic_unique_handle() { reset(); }

  HANDLE get() const noexcept { return h_; }
  explicit operator bool() const noexcept { return h_ != Empty(); }
  HANDLE release() noexcept { return std::exchange(h_, Empty()); }
  void reset(HANDLE adopted = Empty()) noexcept {
    // The new handle is stored before the old one is closed. In a self-move, release() has already
    // emptied h_, so the handle is put back and nothing is closed.
    HANDLE old = std::exchange(h_, adopted);
    if (old != Empty()) CloseHandle(old);
  }

 private:
  HANDLE h_ = Empty();
};

inline HANDLE NullHandleValue() { return nullptr; }
inline HANDLE InvalidHandleValue() { return INVALID_HANDLE_VALUE; }

using unique_handle = basic_unique_handle<NullHandleValue>;
using unique_hfile = basic_unique_handle<InvalidHandleValue>;

}  // namespace wfcom
