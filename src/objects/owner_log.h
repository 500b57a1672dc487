// The main object as the log of the data objects it fills. A MIME part or
// an attachment may outlive its main object (a client keeps it), so the
// objects share this link with the main object instead of pointing at it:
// the main object detaches it when it goes, and lines written after that
// are dropped.
#pragma once

#include <cstdint>
#include <memory>

#include "dispatch/log_target.h"
#include "dispatch/write_log.h"
#include "platform/sync.h"

namespace wfobjects {

class OwnerLog {
 public:
  explicit OwnerLog(wfdispatch::LogTarget* target) : target_(target) {}
  OwnerLog(const OwnerLog&) = delete;
  OwnerLog& operator=(const OwnerLog&) = delete;

  // One line to the owner's log file (no event-log report).
  void Write(const char* text) {
    platform::LockGuard hold(lock_);
    if (target_ != nullptr) wfdispatch::WriteLog(text, 0, reinterpret_cast<intptr_t>(target_));
  }
  // From the main object's destructor: nothing is written any more.
  void Detach() {
    platform::LockGuard hold(lock_);
    target_ = nullptr;
  }

 private:
  platform::Lock lock_;
  wfdispatch::LogTarget* target_;  // guarded by lock_
};

using OwnerLogLink = std::shared_ptr<OwnerLog>;

// Writes a formatted line to owner when there is one.
void WriteOwnerLog(const OwnerLogLink& owner, const char* format, ...);

}  // namespace wfobjects
