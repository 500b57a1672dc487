/*
 * Selects the condition variable's clock through an attribute object, and builds absolute
 * deadlines by adding milliseconds to that clock's current time.
 */
#include "platform/posix/monotonic_wait.h"

namespace platform {
namespace posix {

int InitMonotonicCond(pthread_cond_t& cond) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  int rc = pthread_cond_init(&cond, &attr);
  pthread_condattr_destroy(&attr);
  return rc;
}

struct timespec MonotonicDeadlineAfter(uint32_t ms) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += ms / 1000;
  // Adding 700 ms to 0.5 s gives 1200000000 ns, which carries to 1 s and 200000000 ns. Both parts
  // are below a second, so one carry is enough.
  ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

}  // namespace posix
}  // namespace platform
