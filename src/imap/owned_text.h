// An owned, NUL-terminated byte text (or a counted byte block with a NUL
// after it): what the engine's records hold as "owned text".
//
// Empty state is null (get() == nullptr), as the records' "null" initial
// values. Allocation never throws: the factories give a null text when
// memory runs out, and the caller turns that into its result code.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace wfimap {

class OwnedText {
 public:
  OwnedText() = default;
  OwnedText(OwnedText&&) = default;
  OwnedText& operator=(OwnedText&&) = default;

  // length + 1 bytes: [length] is the NUL, the rest is for the caller to
  // fill (not cleared: a literal's buffer may be 256 MiB). Null when
  // memory runs out.
  static OwnedText Allocate(size_t length) {
    OwnedText text;
    if (length == static_cast<size_t>(-1)) return text;
    text.data_.reset(new (std::nothrow) char[length + 1]);
    if (text.data_) {
      text.data_[length] = '\0';
      text.length_ = length;
    }
    return text;
  }
  // A copy of length bytes followed by a NUL. Null for a null source.
  static OwnedText Copy(const char* source, size_t length) {
    if (source == nullptr) return OwnedText();
    OwnedText text = Allocate(length);
    if (text.data_ && length > 0) std::memcpy(text.data_.get(), source, length);
    return text;
  }
  static OwnedText Copy(const char* source) {
    return source == nullptr ? OwnedText() : Copy(source, std::strlen(source));
  }

  explicit operator bool() const { return data_ != nullptr; }
  const char* get() const { return data_.get(); }
  char* data() { return data_.get(); }
  // The byte count without the terminating NUL (0 for a null text).
  size_t length() const { return length_; }
  // After the text was edited in place and only got shorter: its length
  // is where its first NUL now stands.
  void ShrinkToTerminator() {
    if (data_) length_ = std::strlen(data_.get());
  }
  void reset() {
    data_.reset();
    length_ = 0;
  }
  // Gives up ownership; free the result with delete[].
  char* release() {
    length_ = 0;
    return data_.release();
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t length_ = 0;
};

}  // namespace wfimap
