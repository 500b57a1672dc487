// The busy flag of one main object and its last-error text.
//
// One request (or guarded accessor) runs per object at a time. A member
// called again while one runs (from an event handler during the caller's
// wait) finds the flag set and returns at once. The request lock is held
// only inside these operations, never across a request.
#pragma once

#include <string>

#include "platform/sync.h"

namespace wfdispatch {

class BusyGate {
 public:
  // At most this many characters of last-error text are kept.
  static constexpr size_t kLastErrorCapacity = 99;

  BusyGate() = default;
  BusyGate(const BusyGate&) = delete;
  BusyGate& operator=(const BusyGate&) = delete;

  // Clears the last-error text; then claims the flag when it is free.
  // True when this call claimed it.
  bool ClaimBusy();
  void ReleaseBusy();

  // Replaces the last-error text (cut to kLastErrorCapacity bytes).
  void SetLastErrorText(const char* text);
  // A copy of the last-error text; empty when there is none.
  std::string LastErrorText() const;

 private:
  mutable platform::Lock lock_;
  bool busy_ = false;                           // guarded by lock_
  char last_error_[kLastErrorCapacity + 1] = "";  // guarded by lock_; "" means none
};

// A claim held for the extent of a scope: guarded accessors use it so that
// the flag is given back on every way out.
class BusyClaim {
 public:
  explicit BusyClaim(BusyGate& gate) : gate_(gate), held_(gate.ClaimBusy()) {}
  ~BusyClaim() {
    if (held_) gate_.ReleaseBusy();
  }
  BusyClaim(const BusyClaim&) = delete;
  BusyClaim& operator=(const BusyClaim&) = delete;

  // False when another request holds the flag.
  explicit operator bool() const { return held_; }

 private:
  BusyGate& gate_;
  const bool held_;
};

}  // namespace wfdispatch
