// Threads.
#pragma once

#include <cstdint>

#include "platform/error.h"
#include "platform/sync.h"  // kWaitForever

namespace platform {

// A thread that runs one function. The owner must Join (or Detach) before
// the object is destroyed; the destructor of a still-running, unjoined
// thread detaches it.
class Thread {
 public:
  using Function = void (*)(void* argument);

  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  ErrorCode Start(Function function, void* argument);
  bool IsStarted() const { return started_; }
  // True when the thread ended within the time (kWaitForever: no limit).
  bool Join(uint32_t timeout_ms);
  void Detach();
  uint32_t id() const { return id_; }

 private:
  // Back to the state of a thread never started; Join and Detach end here
  // once the backend has let go of the thread.
  void Clear();

  intptr_t native_ = 0;
  uint32_t id_ = 0;
  bool started_ = false;
  void* state_ = nullptr;  // backend's start record
};

uint32_t CurrentThreadId();
void SleepMs(uint32_t milliseconds);

}  // namespace platform
