// CDynamicArray: the growable array of element pointers that holds the
// parser's entities and recipients.
//
// Contract:
// - Storage is allocated on the first access of a slot, not at
//   construction, so an unused array costs nothing.
// - When an accessed index reaches the capacity, the storage grows to
//   index + 11 slots (the slack saves a reallocation per append).
// - Count() is one past the highest index accessed through Slot().
// - The array owns its elements: Clear() and the destructor destroy them.
// - Every allocation failure, and an index outside [0, kMaxSlots), throws
//   CDynamicArrayException; the parser catches it (a message that asks for
//   more than kMaxSlots entities or recipients is not worth the memory).
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace wfmime {

class CDynamicArrayException : public std::exception {
 public:
  const char* what() const noexcept override { return "CDynamicArray allocation failed"; }
};

template <class T>
class CDynamicArray {
 public:
  // The largest number of slots an array may grow to.
  static constexpr int32_t kMaxSlots = 1 << 20;

  explicit CDynamicArray(int32_t initial_capacity)
      : capacity_(initial_capacity > 0 ? initial_capacity : 1) {}
  CDynamicArray(const CDynamicArray&) = delete;
  CDynamicArray& operator=(const CDynamicArray&) = delete;

  // The slot at index, made on demand (see the contract above).
  std::unique_ptr<T>& Slot(int32_t index) {
    if (index < 0 || index >= kMaxSlots) throw CDynamicArrayException();
    if (index >= capacity_) capacity_ = index + 11 > kMaxSlots ? kMaxSlots : index + 11;
    if (slots_.size() < static_cast<size_t>(capacity_)) {
      try {
        slots_.resize(static_cast<size_t>(capacity_));
      } catch (const std::bad_alloc&) {
        throw CDynamicArrayException();
      }
    }
    if (index >= count_) count_ = index + 1;
    return slots_[static_cast<size_t>(index)];
  }

  // Stores element at index, destroying what was there.
  T* Set(int32_t index, std::unique_ptr<T> element) {
    std::unique_ptr<T>& slot = Slot(index);
    slot = std::move(element);
    return slot.get();
  }

  // The element at index, or null (never grows the array).
  T* Get(int32_t index) const {
    if (index < 0 || index >= count_) return nullptr;
    return slots_[static_cast<size_t>(index)].get();
  }

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // True once storage has been allocated.
  bool HasStorage() const { return !slots_.empty(); }

  // Destroys every element; the storage stays for the next parse.
  void Clear() {
    for (auto& slot : slots_) slot.reset();
    count_ = 0;
  }

 private:
  int32_t capacity_;
  int32_t count_ = 0;
  std::vector<std::unique_ptr<T>> slots_;
};

}  // namespace wfmime
