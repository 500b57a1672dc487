// Threads, Win32 backend.
#include <windows.h>

#include <new>
#include <process.h>

#include "platform/sync.h"
#include "platform/thread.h"

namespace platform {

namespace {

// Carries the function and its argument to the new thread. Start allocates it; once the thread
// exists, ThreadEntry owns and frees it.
struct StartRecord {
  Thread::Function function;
  void* argument;
};

unsigned __stdcall ThreadEntry(void* p) {
  // Copied and freed before the call, so the record does not leak if the function ends the thread
  // without returning.
  StartRecord record = *static_cast<StartRecord*>(p);
  delete static_cast<StartRecord*>(p);
  record.function(record.argument);
  return 0;
}

}  // namespace

ErrorCode Thread::Start(Function function, void* argument) {
  if (started_ || function == nullptr) return kErrorInvalidParameter;
  StartRecord* record = new (std::nothrow) StartRecord{function, argument};
  if (record == nullptr) return kErrorNotEnoughMemory;
  unsigned id = 0;
  // _beginthreadex rather than CreateThread: the C runtime sets the new
  // thread up for itself.
  uintptr_t handle = _beginthreadex(nullptr, 0, &ThreadEntry, record, 0, &id);
  if (handle == 0) {
    DWORD e = GetLastError();
    // No thread was created, so ThreadEntry will not run to free the record.
    delete record;
    return e != 0 ? e : kErrorNotEnoughMemory;
  }
  native_ = static_cast<intptr_t>(handle);
  id_ = id;
  started_ = true;
  return kOk;
}

bool Thread::Join(uint32_t timeout_ms) {
  if (!started_) return false;
  HANDLE h = reinterpret_cast<HANDLE>(native_);
  // A timeout or a failed wait returns before the handle is closed, so the thread stays joinable
  // and Join can be called again.
  if (WaitForSingleObject(h, timeout_ms) != WAIT_OBJECT_0) return false;
  CloseHandle(h);
  Clear();
  return true;
}

// Closing the handle does not stop the thread.
void Thread::Detach() {
  if (!started_) return;
  CloseHandle(reinterpret_cast<HANDLE>(native_));
  Clear();
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace platform
