// ScopeExit: runs a callable when the scope is left, however it is left,
// unless Dismiss() was called first. For the one-off clean-ups that have
// no handle type of their own (a pointer that must be reset when a call
// ends, a count that must be given back).
//
//   wfbase::ScopeExit release([&] { gate.ReleaseBusy(); });
#pragma once

#include <utility>

namespace wfbase {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F action) : action_(std::move(action)) {}
  ~ScopeExit() {
    if (armed_) action_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  void Dismiss() { armed_ = false; }

 private:
  F action_;
  bool armed_ = true;
};

}  // namespace wfbase
