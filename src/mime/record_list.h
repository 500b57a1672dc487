// RecordList: an owning, doubly linked list of records that carry their
// own `next` and `previous` links (the extraction result's parts and
// recipients are walked through those links by their consumers).
//
// The list owns every record it links; destroying or clearing it frees
// them one by one, front to back, through wfbase::FreeChain, so a message
// with a huge number of parts cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <memory>

#include "base/linked_chain.h"

namespace wfmime {

template <class T>
class RecordList {
 public:
  RecordList() = default;
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  ~RecordList() { Clear(); }

  T* Append(std::unique_ptr<T> record) {
    T* node = record.release();
    node->next = nullptr;
    node->previous = last_;
    if (last_ != nullptr) {
      last_->next = node;
    } else {
      first_ = node;
    }
    last_ = node;
    ++count_;
    return node;
  }

  T* Prepend(std::unique_ptr<T> record) {
    T* node = record.release();
    node->previous = nullptr;
    node->next = first_;
    if (first_ != nullptr) {
      first_->previous = node;
    } else {
      last_ = node;
    }
    first_ = node;
    ++count_;
    return node;
  }

  void Clear() {
    // The records own each other only while they are freed: each hands
    // over its successor before it goes.
    wfbase::FreeChain(std::unique_ptr<T>(first_), [](T& record) {
      std::unique_ptr<T> next(record.next);
      record.next = nullptr;
      return next;
    });
    first_ = last_ = nullptr;
    count_ = 0;
  }

  T* first() const { return first_; }
  T* last() const { return last_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  T* first_ = nullptr;
  T* last_ = nullptr;
  size_t count_ = 0;
};

}  // namespace wfmime
