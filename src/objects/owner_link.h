// The main object as the data objects it fills see it: the log they write
// to and the busy flag the message's getters claim. A message, a MIME
// part or an attachment may outlive its main object (a client keeps it),
// so they share this link with the main object instead of pointing at it:
// the main object detaches it when it goes; after that lines are dropped
// and the flag is always free.
#pragma once

#include <cstdint>
#include <memory>

#include "dispatch/log_target.h"
#include "dispatch/write_log.h"
#include "platform/sync.h"

namespace wfobjects {

// What the link asks of the owner's busy flag (the main object answers
// with its dispatch/busy_gate.h).
class OwnerGate {
 public:
  virtual bool ClaimOwnerBusy() = 0;
  virtual void ReleaseOwnerBusy() = 0;

 protected:
  ~OwnerGate() = default;
};

class OwnerLink {
 public:
  OwnerLink(wfdispatch::LogTarget* target, OwnerGate* gate) : target_(target), gate_(gate) {}
  explicit OwnerLink(wfdispatch::LogTarget* target) : OwnerLink(target, nullptr) {}
  OwnerLink(const OwnerLink&) = delete;
  OwnerLink& operator=(const OwnerLink&) = delete;

  // One line to the owner's log file (no event-log report).
  void Write(const char* text) {
    platform::LockGuard hold(lock_);
    if (target_ != nullptr) wfdispatch::WriteLog(text, 0, reinterpret_cast<intptr_t>(target_));
  }
  // The owner's busy flag, in the shape member_shapes.h's guards take.
  bool ClaimBusy() {
    platform::LockGuard hold(lock_);
    return gate_ == nullptr || gate_->ClaimOwnerBusy();
  }
  void ReleaseBusy() {
    platform::LockGuard hold(lock_);
    if (gate_ != nullptr) gate_->ReleaseOwnerBusy();
  }
  // From the main object's destructor.
  void Detach() {
    platform::LockGuard hold(lock_);
    target_ = nullptr;
    gate_ = nullptr;
  }

 private:
  platform::Lock lock_;
  wfdispatch::LogTarget* target_;  // guarded by lock_
  OwnerGate* gate_;                // guarded by lock_
};

using OwnerLinkPtr = std::shared_ptr<OwnerLink>;

// Writes a formatted line to owner when there is one.
void WriteOwnerLog(const OwnerLinkPtr& owner, const char* format, ...);

}  // namespace wfobjects
