// The members of Thread that do not depend on the backend.
#include "platform/thread.h"

namespace platform {

Thread::~Thread() {
  if (started_) Detach();
}

void Thread::Clear() {
  native_ = 0;
  id_ = 0;
  started_ = false;
  state_ = nullptr;  // the backend has released its start record, if it keeps one
}

}  // namespace platform
