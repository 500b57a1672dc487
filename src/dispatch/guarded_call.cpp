#include "dispatch/guarded_call.h"

#include <windows.h>

namespace wfdispatch {

#if defined(__i386__)
namespace {

// The registration record the system's dispatcher walks (prev, handler),
// with the resumption point behind it.
struct GuardFrame {
  GuardFrame* prev;
  void* handler;
  void* resume[5];  // __builtin_setjmp's buffer
};

GuardFrame* HandlerChain() {
  GuardFrame* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

void SetHandlerChain(GuardFrame* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

constexpr DWORD kUnwinding = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND

extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                       void*) {
  if ((record->ExceptionFlags & kUnwinding) != 0) return ExceptionContinueSearch;
  // A debugger's breakpoints and steps are not failures of the callback.
  if (record->ExceptionCode == EXCEPTION_BREAKPOINT || record->ExceptionCode == EXCEPTION_SINGLE_STEP) {
    return ExceptionContinueSearch;
  }
  GuardFrame* guard = static_cast<GuardFrame*>(frame);
  SetHandlerChain(guard->prev);
  __builtin_longjmp(guard->resume, 1);
}

}  // namespace

__attribute__((noinline)) bool CallGuarded(void (*call)(void*), void* context) noexcept {
  GuardFrame frame;
  frame.handler = reinterpret_cast<void*>(&GuardHandler);
  frame.prev = HandlerChain();
  if (__builtin_setjmp(frame.resume) != 0) return false;  // the handler unlinked the frame
  SetHandlerChain(&frame);
  bool completed = true;
  try {
    call(context);
  } catch (...) {
    completed = false;
  }
  SetHandlerChain(frame.prev);
  return completed;
}

#else

bool CallGuarded(void (*call)(void*), void* context) noexcept {
  try {
    call(context);
    return true;
  } catch (...) {
    return false;
  }
}

#endif

}  // namespace wfdispatch
