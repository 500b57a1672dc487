// Timed condition-variable waits on the monotonic clock (POSIX backend),
// so that a change of the wall clock neither stretches nor cuts a wait.
// A deadline from MonotonicDeadlineAfter is only right for a condition
// variable made by InitMonotonicCond.
#pragma once

#include <cstdint>
#include <ctime>
#include <pthread.h>

namespace platform {
namespace posix {

// pthread_cond_init with CLOCK_MONOTONIC; returns pthread_cond_init's result.
int InitMonotonicCond(pthread_cond_t& cond);

// CLOCK_MONOTONIC's now plus ms, for pthread_cond_timedwait.
struct timespec MonotonicDeadlineAfter(uint32_t ms);

}  // namespace posix
}  // namespace platform
