// Events and locks, POSIX backend.
#include "platform/sync.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>

#include "platform/posix/monotonic_wait.h"

namespace platform {

namespace {

// Win32 auto-reset semantics: a Set with threads waiting releases one of
// them and leaves the event unset; with nobody waiting it sets the event,
// and the next Wait takes it. Sets do not accumulate.
struct EventImpl {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool set = false;
  int waiters = 0;   // threads inside Wait
  int releases = 0;  // of those, how many a Set has let go (<= waiters)
};

void DestroyEvent(void* p) {
  EventImpl* impl = static_cast<EventImpl*>(p);
  pthread_cond_destroy(&impl->cond);
  pthread_mutex_destroy(&impl->mutex);
  delete impl;
}

}  // namespace

Event::~Event() {
  if (impl_ != nullptr) DestroyEvent(impl_);
}

ErrorCode Event::Create(bool initially_set) {
  if (impl_ != nullptr) {
    DestroyEvent(impl_);
    impl_ = nullptr;
  }
  EventImpl* impl = new (std::nothrow) EventImpl;
  if (impl == nullptr) return kErrorNotEnoughMemory;
  if (pthread_mutex_init(&impl->mutex, nullptr) != 0) {
    delete impl;
    return kErrorNotEnoughMemory;
  }
  if (posix::InitMonotonicCond(impl->cond) != 0) {
    pthread_mutex_destroy(&impl->mutex);
    delete impl;
    return kErrorNotEnoughMemory;
  }
  impl->set = initially_set;
  impl_ = impl;
  return kOk;
}

bool Event::IsCreated() const { return impl_ != nullptr; }

void Event::Set() {
  EventImpl* impl = static_cast<EventImpl*>(impl_);
  if (impl == nullptr) return;
  pthread_mutex_lock(&impl->mutex);
  if (impl->waiters > impl->releases) {
    ++impl->releases;  // one waiter goes; the event stays unset
    pthread_cond_signal(&impl->cond);
  } else {
    impl->set = true;
  }
  pthread_mutex_unlock(&impl->mutex);
}

void Event::Reset() {
  EventImpl* impl = static_cast<EventImpl*>(impl_);
  if (impl == nullptr) return;
  pthread_mutex_lock(&impl->mutex);
  impl->set = false;
  pthread_mutex_unlock(&impl->mutex);
}

WaitResult Event::Wait(uint32_t timeout_ms) {
  EventImpl* impl = static_cast<EventImpl*>(impl_);
  if (impl == nullptr) return WaitResult::Failed;
  pthread_mutex_lock(&impl->mutex);
  if (impl->set) {  // auto-reset: this wait consumes the Set
    impl->set = false;
    pthread_mutex_unlock(&impl->mutex);
    return WaitResult::Signalled;
  }
  if (timeout_ms == 0) {
    pthread_mutex_unlock(&impl->mutex);
    return WaitResult::TimedOut;
  }
  struct timespec deadline;
  if (timeout_ms != kWaitForever) deadline = posix::MonotonicDeadlineAfter(timeout_ms);
  ++impl->waiters;
  bool failed = false;
  while (impl->releases == 0) {
    int rc = timeout_ms == kWaitForever
                 ? pthread_cond_wait(&impl->cond, &impl->mutex)
                 : pthread_cond_timedwait(&impl->cond, &impl->mutex, &deadline);
    if (rc == ETIMEDOUT) break;
    if (rc != 0 && rc != EINTR) {
      failed = true;
      break;
    }
  }
  // A release that came as the time ran out is still taken.
  bool signalled = impl->releases > 0;
  if (signalled) --impl->releases;
  --impl->waiters;
  pthread_mutex_unlock(&impl->mutex);
  if (signalled) return WaitResult::Signalled;
  return failed ? WaitResult::Failed : WaitResult::TimedOut;
}

intptr_t Event::native() const { return 0; }

static_assert(sizeof(pthread_mutex_t) <= 64, "Lock::storage_ must hold a pthread_mutex_t");
static_assert(alignof(pthread_mutex_t) <= alignof(void*),
              "Lock::storage_ must be aligned for a pthread_mutex_t");

Lock::Lock() { pthread_mutex_init(new (storage_) pthread_mutex_t, nullptr); }

Lock::~Lock() {
  pthread_mutex_destroy(std::launder(reinterpret_cast<pthread_mutex_t*>(storage_)));
}

void Lock::Enter() { pthread_mutex_lock(std::launder(reinterpret_cast<pthread_mutex_t*>(storage_))); }

void Lock::Leave() {
  pthread_mutex_unlock(std::launder(reinterpret_cast<pthread_mutex_t*>(storage_)));
}

}  // namespace platform
