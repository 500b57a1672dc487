// HeapString: the owned, NUL-terminated byte string held by the MIME
// records (header values, part fields, recipient names).
//
// The empty state is null (get() == nullptr): the records distinguish a
// header that was absent (null) from one whose value is empty (""). The
// text is edited in place by the header cleaners, so no length is cached:
// the length is always strlen of the buffer.
//
// Allocation failure throws std::bad_alloc. The header walk catches it per
// line (a line that cannot be stored is abandoned); callers outside the
// header walk catch it where they turn it into a result code.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace wfmime {

class HeapString {
 public:
  HeapString() = default;
  HeapString(HeapString&&) noexcept = default;
  HeapString& operator=(HeapString&&) noexcept = default;
  HeapString(const HeapString&) = delete;
  HeapString& operator=(const HeapString&) = delete;

  // A zero-filled buffer of length + 1 bytes.
  static HeapString Allocate(size_t length) {
    HeapString s;
    s.data_ = std::make_unique<char[]>(length + 1);
    return s;
  }
  // A copy of length bytes followed by a NUL (bytes after an inner NUL are
  // copied too, but every reader stops at the first NUL).
  static HeapString Copy(const char* text, size_t length) {
    HeapString s = Allocate(length);
    if (length > 0) std::memcpy(s.data_.get(), text, length);
    return s;
  }
  // A copy of a NUL-terminated text; null for null.
  static HeapString Copy(const char* text) {
    return text == nullptr ? HeapString() : Copy(text, std::strlen(text));
  }

  explicit operator bool() const { return data_ != nullptr; }
  const char* get() const { return data_.get(); }
  char* data() { return data_.get(); }
  // strlen of the text; 0 for null.
  size_t length() const { return data_ ? std::strlen(data_.get()) : 0; }
  bool IsNullOrEmpty() const { return !data_ || data_[0] == '\0'; }
  void reset() { data_.reset(); }

 private:
  std::unique_ptr<char[]> data_;
};

}  // namespace wfmime
