// Bytes placed at the very end of a readable page, with an inaccessible
// page after them: reading or writing one byte past the end crashes the
// test at once instead of going unnoticed.
#pragma once

#include <cstddef>
#include <string>

namespace wftest {

class GuardedBytes {
 public:
  // The bytes as given (add the NUL yourself for a C string).
  explicit GuardedBytes(const std::string& bytes);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* base_ = nullptr;
  size_t mapped_ = 0;
  char* data_ = nullptr;
  size_t size_ = 0;
};

// A NUL-terminated copy of text whose terminator is the last readable byte.
class GuardedText : public GuardedBytes {
 public:
  explicit GuardedText(const std::string& text) : GuardedBytes(text + std::string(1, '\0')) {}
  char* c_str() const { return data(); }
};

}  // namespace wftest
