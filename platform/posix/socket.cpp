// IPv4 stream sockets, POSIX backend.
//
// errno is mapped onto the Winsock numbers (socket_errors.h) and kept in a
// per-thread value, as WSAGetLastError is on Windows. Sends use
// MSG_NOSIGNAL, so a connection the peer has closed gives 10054 instead of
// killing the process with SIGPIPE.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/common/socket_checks.h"
#include "platform/posix/socket_errors.h"

namespace platform {

using socket_checks::Fail;
using socket_checks::FailMinusOne;
using socket_checks::TransferArgumentsOk;

namespace {

// The methods below return success without resetting this, so its value is only meaningful right
// after a failed call on the same thread.
thread_local int t_last_socket_error = 0;

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

// Callers pass errno in directly, before another call can change it. The flag matters for EAGAIN,
// which means "would block" on a non-blocking socket and a time-out on a blocking one.
int FailErrno(int error, bool non_blocking) {
  return Fail(posix::SocketErrorFromErrno(error, non_blocking));
}

int Descriptor(SocketHandle handle) { return static_cast<int>(handle); }

// poll() for one event, with microseconds, retrying after a signal for the
// time that is left. 1 ready, 0 time-out, -1 failure (errno set).
int PollFor(int fd, short events, int64_t timeout_us) {
  using Clock = std::chrono::steady_clock;
  // A negative time-out means no limit. The max() value is then just a filler: it is not used in
  // the subtractions below, where it could overflow.
  const Clock::time_point deadline =
      timeout_us < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::microseconds(timeout_us);
  for (;;) {
    struct pollfd entry;
    entry.fd = fd;
    entry.events = events;
    entry.revents = 0;
    int rc;
#if defined(__linux__)
    struct timespec ts;
    struct timespec* tsp = nullptr;
    if (timeout_us >= 0) {
      // The time left is worked out again on each pass, so repeated signals cannot stretch the
      // wait. Once the deadline has passed it is held at 0, which still polls once; ppoll would
      // reject a negative time.
      int64_t left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
      if (left_ns < 0) left_ns = 0;
      ts.tv_sec = static_cast<time_t>(left_ns / 1000000000);
      ts.tv_nsec = static_cast<long>(left_ns % 1000000000);
      tsp = &ts;
    }
    rc = ppoll(&entry, 1, tsp, nullptr);
#else
    int timeout_ms = -1;
    if (timeout_us >= 0) {
      int64_t left_us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left_us < 0) left_us = 0;
      // Rounds up, so 1500 us becomes 2 ms and 1 us becomes 1 ms. Rounding down would end the wait
      // before the requested time.
      int64_t ms = (left_us + 999) / 1000;
      timeout_ms = ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
    }
    rc = poll(&entry, 1, timeout_ms);
#endif
    if (rc > 0) {
      // poll reports a bad descriptor as an event, not as a failure, so it is turned into EBADF
      // here. POLLERR and POLLHUP count as ready: the caller's next socket call then brings out
      // the actual error or the end of the stream.
      if (entry.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
      }
      return 1;
    }
    if (rc == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int SetTimeoutOption(int fd, int option, uint32_t milliseconds) {
  struct timeval tv;
  // 1500 ms becomes 1 s and 500000 us. Zero in both fields tells the kernel to wait without limit.
  tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
  tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

}  // namespace

int SocketLibraryStartup() { return 0; }
void SocketLibraryCleanup() {}

int LastSocketError() { return t_last_socket_error; }
void SetLastSocketError(int error) { t_last_socket_error = error; }

int ResolveHostIPv4(const char* host, uint32_t& address_out) {
  if (host == nullptr) return Fail(kWsaEInval);
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* result = nullptr;
  int rc = getaddrinfo(host, nullptr, &hints, &result);
  // errno is passed along because EAI_SYSTEM leaves the real reason there; the other results do
  // not use it.
  if (rc != 0) return Fail(posix::SocketErrorFromAddrInfo(rc, errno));
  // This stands if the list holds no usable IPv4 entry; otherwise the first such entry wins. The
  // address stays in network byte order, the form Connect takes.
  int error = kWsaNoData;
  for (struct addrinfo* p = result; p != nullptr; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addr != nullptr && p->ai_addrlen >= sizeof(sockaddr_in)) {
      struct sockaddr_in in;
      std::memcpy(&in, p->ai_addr, sizeof(in));
      address_out = in.sin_addr.s_addr;
      error = 0;
      break;
    }
  }
  freeaddrinfo(result);
  return error == 0 ? 0 : Fail(error);
}

int StreamSocket::Create() {
  // Drops an earlier socket and its settings, so if socket() fails the object is left closed.
  Close();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return FailErrno(errno, false);
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
  handle_ = static_cast<SocketHandle>(fd);
  non_blocking_ = false;
  send_timeout_ms_ = 0;
  return 0;
}

int StreamSocket::SetSendTimeout(uint32_t milliseconds) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  if (SetTimeoutOption(Descriptor(handle_), SO_SNDTIMEO, milliseconds) != 0) {
    return FailErrno(errno, non_blocking_);
  }
  // Stored only once the kernel has accepted it, because Connect uses this copy to limit its own
  // wait after a signal.
  send_timeout_ms_ = milliseconds;
  return 0;
}

int StreamSocket::SetReceiveTimeout(uint32_t milliseconds) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  if (SetTimeoutOption(Descriptor(handle_), SO_RCVTIMEO, milliseconds) != 0) {
    return FailErrno(errno, non_blocking_);
  }
  return 0;
}

// Turning this on disables Nagle's algorithm, so small writes go out without waiting for earlier
// data to be acknowledged.
int StreamSocket::SetNoDelay(bool on) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  const int value = on ? 1 : 0;
  if (setsockopt(Descriptor(handle_), IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) != 0) {
    return FailErrno(errno, non_blocking_);
  }
  return 0;
}

int StreamSocket::Connect(uint32_t address_network_order, uint16_t port) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  const int fd = Descriptor(handle_);
  struct sockaddr_in to;
  std::memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address_network_order;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) return 0;
  int error = errno;
  // Calling connect again would not resume the attempt but fail with EALREADY, so the code polls
  // instead.
  if (error == EINTR && !non_blocking_) {
    // The connection goes on in the background: wait for its outcome
    // within the send time-out, as the uninterrupted call would.
    int64_t limit_us = send_timeout_ms_ == 0 ? -1 : static_cast<int64_t>(send_timeout_ms_) * 1000;
    int ready = PollFor(fd, POLLOUT, limit_us);
    if (ready == 0) return Fail(kWsaETimedOut);
    if (ready < 0) return FailErrno(errno, false);
    // Writable only says that the attempt has ended, not that it worked. SO_ERROR holds the
    // outcome: 0 for connected, otherwise an errno value that takes the same path as a direct
    // failure.
    int so_error = 0;
    socklen_t length = sizeof(so_error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &length) != 0) return FailErrno(errno, false);
    if (so_error == 0) return 0;
    error = so_error;
  }
  // Linux ends a blocking connect that outlives SO_SNDTIMEO with
  // EINPROGRESS: that is the time-out.
  if (!non_blocking_ && (error == EINPROGRESS || error == EAGAIN)) return Fail(kWsaETimedOut);
  return FailErrno(error, non_blocking_);
}

int StreamSocket::SetNonBlocking(bool on) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  const int fd = Descriptor(handle_);
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return FailErrno(errno, non_blocking_);
  // Changes O_NONBLOCK alone and keeps the other status flags; if it already has the wanted value,
  // the second fcntl is skipped.
  int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && fcntl(fd, F_SETFL, wanted) != 0) return FailErrno(errno, non_blocking_);
  // Updated only after success, so that the mapping of EAGAIN keeps matching the descriptor's real
  // mode.
  non_blocking_ = on;
  return 0;
}

int StreamSocket::Send(const void* buffer, int length) {
  if (!TransferArgumentsOk(*this, buffer, length)) return -1;
  for (;;) {
    ssize_t sent = send(Descriptor(handle_), buffer, static_cast<size_t>(length), kSendFlags);
    if (sent >= 0) return static_cast<int>(sent);
    // send gives EINTR only when no byte has been taken, so repeating the call cannot send data
    // twice. A partial send returns its count, which may be less than length, and the caller must
    // send the rest.
    if (errno == EINTR) continue;
    FailErrno(errno, non_blocking_);
    return -1;
  }
}

int StreamSocket::Receive(void* buffer, int length) {
  if (!TransferArgumentsOk(*this, buffer, length)) return -1;
  for (;;) {
    ssize_t got = recv(Descriptor(handle_), buffer, static_cast<size_t>(length), 0);
    // For a non-zero length, 0 means that the peer has finished sending; it is not an error and
    // sets no error value.
    if (got >= 0) return static_cast<int>(got);
    if (errno == EINTR) continue;
    FailErrno(errno, non_blocking_);
    return -1;
  }
}

// Returns 1 when a Receive would not block, which includes the end of the stream, 0 on time-out
// and -1 on failure. A time-out records no socket error, and a negative timeout_us waits without
// limit.
int StreamSocket::WaitReadable(int64_t timeout_us) {
  if (!IsOpen()) return FailMinusOne(kWsaENotSock);
  int rc = PollFor(Descriptor(handle_), POLLIN, timeout_us);
  if (rc < 0) {
    FailErrno(errno, non_blocking_);
    return -1;
  }
  return rc;
}

void StreamSocket::Close() {
  if (IsOpen()) {
    close(Descriptor(handle_));
    // Without this a second Close would close the same number again, which may by then belong to
    // another open file.
    handle_ = kNone;
  }
  non_blocking_ = false;
  send_timeout_ms_ = 0;
}

}  // namespace platform
