// Error reporting and argument checks that both StreamSocket backends make
// the same way; internal to the platform layer.
#pragma once

#include "platform/socket.h"

namespace platform {
namespace socket_checks {

// Leaves winsock_error as the thread's LastSocketError() and returns it.
inline int Fail(int winsock_error) {
  SetLastSocketError(winsock_error);
  return winsock_error;
}

// The same for the calls that report a failure as -1 rather than the
// number (Send, Receive, WaitReadable).
inline int FailMinusOne(int winsock_error) {
  SetLastSocketError(winsock_error);
  return -1;
}

// What Send and Receive refuse before any platform call: a socket that is
// not open (10038), then a null buffer or a negative length (10014). True
// when the call may go on; otherwise the error is set and the caller
// returns -1.
inline bool TransferArgumentsOk(const StreamSocket& socket, const void* buffer, int length) {
  if (!socket.IsOpen()) {
    SetLastSocketError(kWsaENotSock);
    return false;
  }
  if (buffer == nullptr || length < 0) {
    SetLastSocketError(kWsaEFault);
    return false;
  }
  return true;
}

}  // namespace socket_checks
}  // namespace platform
