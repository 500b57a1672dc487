// Threads, POSIX backend.
//
// Join with a time limit waits on a done flag that the thread raises as it
// leaves (a condition variable on the monotonic clock), then joins the
// thread, which by then is ending; no reliance on pthread_timedjoin_np.
#include "platform/thread.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include "platform/posix/monotonic_wait.h"
#include "platform/sync.h"

namespace platform {

namespace {

// Shared by the Thread object and the running thread; the last to let go
// deletes it.
struct StartRecord {
  Thread::Function function = nullptr;
  void* argument = nullptr;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool done = false;
  uint32_t tid = 0;  // published by the thread before it runs the function
  std::atomic<int> refs{2};

  StartRecord() {
    pthread_mutex_init(&mutex, nullptr);
    posix::InitMonotonicCond(cond);
  }
  ~StartRecord() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
  }
  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }
};

void* ThreadEntry(void* p) {
  StartRecord* record = static_cast<StartRecord*>(p);
  pthread_mutex_lock(&record->mutex);
  record->tid = CurrentThreadId();
  pthread_cond_broadcast(&record->cond);
  pthread_mutex_unlock(&record->mutex);

  record->function(record->argument);

  pthread_mutex_lock(&record->mutex);
  record->done = true;
  pthread_cond_broadcast(&record->cond);
  pthread_mutex_unlock(&record->mutex);
  record->Release();
  return nullptr;
}

}  // namespace

ErrorCode Thread::Start(Function function, void* argument) {
  if (started_ || function == nullptr) return kErrorInvalidParameter;
  StartRecord* record = new (std::nothrow) StartRecord;
  if (record == nullptr) return kErrorNotEnoughMemory;
  record->function = function;
  record->argument = argument;
  pthread_t handle;
  int rc = pthread_create(&handle, nullptr, &ThreadEntry, record);
  if (rc != 0) {
    delete record;
    return rc == EAGAIN ? kErrorNotEnoughMemory : kErrorGenFailure;
  }
  // CreateThread hands the id back at once; wait the moment it takes the
  // thread to tell it.
  pthread_mutex_lock(&record->mutex);
  while (record->tid == 0) pthread_cond_wait(&record->cond, &record->mutex);
  id_ = record->tid;
  pthread_mutex_unlock(&record->mutex);

  static_assert(sizeof(pthread_t) <= sizeof(intptr_t), "pthread_t must fit native_");
  native_ = static_cast<intptr_t>(handle);
  state_ = record;
  started_ = true;
  return kOk;
}

bool Thread::Join(uint32_t timeout_ms) {
  if (!started_) return false;
  StartRecord* record = static_cast<StartRecord*>(state_);
  if (timeout_ms != kWaitForever) {
    struct timespec deadline = posix::MonotonicDeadlineAfter(timeout_ms);
    pthread_mutex_lock(&record->mutex);
    while (!record->done) {
      if (pthread_cond_timedwait(&record->cond, &record->mutex, &deadline) == ETIMEDOUT) break;
    }
    bool done = record->done;
    pthread_mutex_unlock(&record->mutex);
    if (!done) return false;
  }
  pthread_join(static_cast<pthread_t>(native_), nullptr);
  record->Release();
  Clear();
  return true;
}

void Thread::Detach() {
  if (!started_) return;
  pthread_detach(static_cast<pthread_t>(native_));
  static_cast<StartRecord*>(state_)->Release();
  Clear();
}

uint32_t CurrentThreadId() {
#if defined(__linux__)
  static thread_local uint32_t tid = static_cast<uint32_t>(::syscall(SYS_gettid));
  return tid;
#else
  static std::atomic<uint32_t> next{1};
  static thread_local uint32_t tid = next.fetch_add(1);
  return tid;
#endif
}

void SleepMs(uint32_t milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
