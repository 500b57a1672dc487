// One owner for every kind of system resource the component holds.
//
// A traits type names the value type, its empty value and how to free it:
//   struct Traits {
//     using value_type = ...;
//     static value_type empty() noexcept;
//     static bool is_empty(const value_type&) noexcept;
//     static void close(value_type) noexcept;   // never called for empty()
//   };
// The owner is move-only. put() frees what is held before handing out the
// address, so an owner can be passed again and again as an out-parameter;
// release() hands the value to a caller that returns it through one.
#pragma once

#include <cstdint>
#include <utility>

namespace wfcom {

template <class Traits>
class unique_resource {
 public:
  using value_type = typename Traits::value_type;

  unique_resource() noexcept : value_(Traits::empty()) {}
  explicit unique_resource(value_type adopted) noexcept : value_(adopted) {}
  unique_resource(const unique_resource&) = delete;
  unique_resource& operator=(const unique_resource&) = delete;
  unique_resource(unique_resource&& other) noexcept : value_(other.release()) {}
  unique_resource& operator=(unique_resource&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~unique_resource() { reset(); }

  const value_type& get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return !Traits::is_empty(value_); }

  value_type* put() noexcept {
    reset();
    return &value_;
  }
  value_type release() noexcept { return std::exchange(value_, Traits::empty()); }
  void reset(value_type adopted = Traits::empty()) noexcept {
    value_type old = std::exchange(value_, adopted);
    if (!Traits::is_empty(old)) Traits::close(old);
  }

 private:
  value_type value_;
};

// The traits of a handle that is a pointer (or pointer-sized) value:
// Empty is the value that means none, Close frees it (its result, if it
// has one, is ignored).
template <class T, auto Close, intptr_t Empty = 0>
struct handle_value_traits {
  using value_type = T;
  static T empty() noexcept { return reinterpret_cast<T>(Empty); }
  static bool is_empty(T value) noexcept { return value == empty(); }
  static void close(T value) noexcept { Close(value); }
};

}  // namespace wfcom
