/*
 * Lets one request at a time hold an object, and keeps that object's last-error text under the
 * same lock.
 */
#include "dispatch/busy_gate.h"

#include <cstring>

namespace wfdispatch {

bool BusyGate::ClaimBusy() {
  platform::LockGuard guard(lock_);
  // Cleared before the flag is tested, so a refused claim also drops the text.
  last_error_[0] = '\0';
  if (busy_) return false;
  busy_ = true;
  return true;
}

void BusyGate::ReleaseBusy() {
  platform::LockGuard guard(lock_);
  busy_ = false;
}

void BusyGate::SetLastErrorText(const char* text) {
  platform::LockGuard guard(lock_);
  if (text == nullptr) {
    last_error_[0] = '\0';
    return;
  }
  size_t length = std::strlen(text);
  if (length > kLastErrorCapacity) length = kLastErrorCapacity;
  // A text of 150 bytes is cut to 99, leaving index 99 for the terminator.
  std::memcpy(last_error_, text, length);
  last_error_[length] = '\0';
}

std::string BusyGate::LastErrorText() const {
  platform::LockGuard guard(lock_);
  return std::string(last_error_);
}

}  // namespace wfdispatch
