// Freeing singly linked chains without recursion.
//
// A record that owns the next one through a std::unique_ptr would, left to
// the default destructor, free a chain of n records n calls deep: a server
// or a message with a long enough address, parameter or part list could
// exhaust the stack. Every such record frees the rest of its chain here,
// one record at a time, in its destructor:
//
//   ~AddressRecord() { wfbase::FreeChain(next, &AddressRecord::next); }
//
// Lists whose records link through plain pointers (the owning RecordList)
// free them with the same loop through the second form.
#pragma once

#include <memory>
#include <utility>

namespace wfbase {

// Frees `first` and every record after it; take_next(record) detaches and
// returns the record's successor as a std::unique_ptr.
template <class T, class TakeNext>
void FreeChain(std::unique_ptr<T> first, TakeNext take_next) {
  while (first) {
    std::unique_ptr<T> rest = take_next(*first);
    first = std::move(rest);
  }
}

// Frees the chain that starts at `head` and links through `link`; head is
// left empty.
template <class T>
void FreeChain(std::unique_ptr<T>& head, std::unique_ptr<T> T::*link) {
  FreeChain(std::move(head), [link](T& record) { return std::move(record.*link); });
}

}  // namespace wfbase
