// Calls into a client's plain function that no failure of it gets past.
//
// A client's callback may throw (a C++ exception of any compiler) or fault
// (an access violation). GCC has no __try/__except, so on 32-bit x86 the
// call runs under a structured-exception frame of our own, linked into the
// thread's handler chain (fs:[0]) around the call: its handler takes any
// exception that reaches it (a fault, or the exception of another
// compiler's C++ throw) and resumes at the frame with __builtin_longjmp,
// unlinking every handler frame above it. C++ exceptions of this
// compiler's own kind never reach the chain; a try/catch takes them. The
// callback's own frames are not unwound after a fault: a failing callback
// has already lost its state. Elsewhere (no frame chain) only the
// try/catch applies.
#pragma once

namespace wfdispatch {

// Runs call(context). False when an exception or a fault ended it.
bool CallGuarded(void (*call)(void* context), void* context) noexcept;

template <class Call>
bool CallGuarded(Call& call) noexcept {
  return CallGuarded([](void* context) { (*static_cast<Call*>(context))(); }, &call);
}

}  // namespace wfdispatch
