// Auto-reset events, locks and atomic counters.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/error.h"

namespace platform {

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

enum class WaitResult { Signalled, TimedOut, Failed };

// An auto-reset event: one Wait consumes one Set.
class Event {
 public:
  Event() = default;
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  ErrorCode Create(bool initially_set = false);
  bool IsCreated() const;
  void Set();
  void Reset();
  WaitResult Wait(uint32_t timeout_ms);
  // The Win32 event HANDLE, for waits that also pump messages; 0 on POSIX.
  intptr_t native() const;

 private:
  void* impl_ = nullptr;
};

// A non-recursive lock (critical section / pthread mutex).
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void Enter();
  void Leave();

 private:
  alignas(void*) unsigned char storage_[64];
};

class LockGuard {
 public:
  explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Enter(); }
  ~LockGuard() { lock_.Leave(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock& lock_;
};

// A 32-bit counter changed atomically from any thread.
class AtomicCounter {
 public:
  explicit AtomicCounter(int32_t value = 0) : value_(value) {}
  int32_t Increment() { return value_.fetch_add(1) + 1; }
  int32_t Decrement() { return value_.fetch_sub(1) - 1; }
  int32_t Exchange(int32_t value) { return value_.exchange(value); }
  int32_t Get() const { return value_.load(); }

 private:
  std::atomic<int32_t> value_;
};

}  // namespace platform
