// ByteText: an owned byte text, `length()` bytes followed by a NUL, shared
// by the engine's records and the MIME records.
//
// - The empty state is null (get() == nullptr), distinct from "" : the
//   records tell an absent value from an empty one.
// - The length is kept, so a text may hold NUL bytes (a literal's bytes);
//   readers that treat it as a C string stop at the first one. Code that
//   edits the text in place and only shortens it calls ShrinkToTerminator.
// - Two ways to make one: TryAllocate/TryCopy never throw and give a null
//   text when memory runs out (the engine turns that into its result code;
//   TryAllocate leaves the buffer uncleared, since a literal's may be
//   256 MiB and is filled at once); Allocate/Copy throw std::bad_alloc and
//   zero-fill (the MIME header walk catches per line, and its cleaners
//   rely on the zeroes).
// - ReuseAs makes an allocation that is no longer needed a text of another
//   (not greater) length, so that big buffers can be handed on instead of
//   freed and allocated afresh (the engine's literals).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace wfbase {

class ByteText {
 public:
  ByteText() = default;
  ByteText(ByteText&& other) noexcept : data_(std::move(other.data_)), length_(other.length_) {
    other.length_ = 0;
  }
  ByteText& operator=(ByteText&& other) noexcept {
    data_ = std::move(other.data_);
    length_ = other.length_;
    other.length_ = 0;
    return *this;
  }
  ByteText(const ByteText&) = delete;
  ByteText& operator=(const ByteText&) = delete;

  // length + 1 bytes, [length] the NUL, the rest uncleared; null when
  // memory runs out or length + 1 overflows.
  static ByteText TryAllocate(size_t length) {
    ByteText text;
    if (length == static_cast<size_t>(-1)) return text;
    text.data_.reset(new (std::nothrow) char[length + 1]);
    if (text.data_) {
      text.data_[length] = '\0';
      text.length_ = length;
    }
    return text;
  }
  // A copy of length bytes and a NUL; null for a null source or when
  // memory runs out.
  static ByteText TryCopy(const char* source, size_t length) {
    if (source == nullptr) return ByteText();
    ByteText text = TryAllocate(length);
    if (text.data_ && length > 0) std::memcpy(text.data_.get(), source, length);
    return text;
  }
  static ByteText TryCopy(const char* source) {
    return source == nullptr ? ByteText() : TryCopy(source, std::strlen(source));
  }

  // length + 1 zero bytes; throws std::bad_alloc.
  static ByteText Allocate(size_t length) {
    if (length == static_cast<size_t>(-1)) throw std::bad_alloc();
    ByteText text;
    text.data_ = std::make_unique<char[]>(length + 1);
    text.length_ = length;
    return text;
  }
  // A copy of length bytes and a NUL; throws std::bad_alloc. A null
  // source gives a null text.
  static ByteText Copy(const char* source, size_t length) {
    if (source == nullptr) return ByteText();
    ByteText text = Allocate(length);
    if (length > 0) std::memcpy(text.data_.get(), source, length);
    return text;
  }
  static ByteText Copy(const char* source) {
    return source == nullptr ? ByteText() : Copy(source, std::strlen(source));
  }

  explicit operator bool() const { return data_ != nullptr; }
  const char* get() const { return data_.get(); }
  char* data() { return data_.get(); }
  // The byte count without the terminating NUL; 0 for a null text.
  size_t length() const { return length_; }
  bool IsNullOrEmpty() const { return !data_ || length_ == 0 || data_[0] == '\0'; }
  // After an in-place edit that only shortened the text: its length is
  // where its first NUL now stands.
  void ShrinkToTerminator() {
    if (data_) length_ = std::strlen(data_.get());
  }
  // This text's allocation as a text of `length` bytes: [length] becomes
  // the NUL, the bytes before it stay as they are, to be overwritten.
  // Only within what is known of the allocation (length() + 1 bytes):
  // false, and the text unchanged, for a longer length or a null text.
  bool ReuseAs(size_t length) {
    if (!data_ || length > length_) return false;
    data_[length] = '\0';
    length_ = length;
    return true;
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

}  // namespace wfbase
