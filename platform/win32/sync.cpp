// Events and locks, Win32 backend.
#include <windows.h>

#include <new>

#include "platform/sync.h"

namespace platform {

// Event::Wait hands timeout_ms to Windows unchanged, so the two values must agree.
static_assert(kWaitForever == INFINITE, "kWaitForever is Win32's INFINITE");

Event::~Event() {
  if (impl_ != nullptr) CloseHandle(static_cast<HANDLE>(impl_));
}

// Calling it again discards the old event and its state; no thread may be waiting on it then.
ErrorCode Event::Create(bool initially_set) {
  if (impl_ != nullptr) {
    CloseHandle(static_cast<HANDLE>(impl_));
    impl_ = nullptr;
  }
  HANDLE h = CreateEventA(nullptr, FALSE /* auto-reset */, initially_set ? TRUE : FALSE, nullptr);
  if (h == nullptr) {
    DWORD e = GetLastError();
    return e != 0 ? e : kErrorNotEnoughMemory;
  }
  impl_ = h;
  return kOk;
}

bool Event::IsCreated() const { return impl_ != nullptr; }

// Sets do not add up: two before a Wait release one Wait, not two. Without a created event the
// call does nothing.
void Event::Set() {
  if (impl_ != nullptr) SetEvent(static_cast<HANDLE>(impl_));
}

void Event::Reset() {
  if (impl_ != nullptr) ResetEvent(static_cast<HANDLE>(impl_));
}

WaitResult Event::Wait(uint32_t timeout_ms) {
  if (impl_ == nullptr) return WaitResult::Failed;
  switch (WaitForSingleObject(static_cast<HANDLE>(impl_), timeout_ms)) {
    case WAIT_OBJECT_0: return WaitResult::Signalled;
    case WAIT_TIMEOUT: return WaitResult::TimedOut;
    default: return WaitResult::Failed;
  }
}

// The Event still owns the handle, so the receiver must not close it.
intptr_t Event::native() const { return reinterpret_cast<intptr_t>(impl_); }

static_assert(sizeof(CRITICAL_SECTION) <= 64, "Lock::storage_ must hold a CRITICAL_SECTION");
static_assert(alignof(CRITICAL_SECTION) <= alignof(void*),
              "Lock::storage_ must be aligned for a CRITICAL_SECTION");

namespace {
CRITICAL_SECTION* Cs(unsigned char* storage) {
  // storage_ is declared as bytes; launder gives a valid pointer to the object the constructor
  // placed there.
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}
}  // namespace

Lock::Lock() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }

// No thread may hold the lock or wait for it at this point.
Lock::~Lock() { DeleteCriticalSection(Cs(storage_)); }

// A critical section lets its owning thread enter again, but Lock is declared non-recursive, so
// callers must not rely on that.
void Lock::Enter() { EnterCriticalSection(Cs(storage_)); }

void Lock::Leave() { LeaveCriticalSection(Cs(storage_)); }

}  // namespace platform
