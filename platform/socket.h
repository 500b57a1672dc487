// IPv4 stream sockets with Winsock semantics on both backends.
//
// Failures return -1 (or a nonzero Winsock number where the signature says
// so) and leave the Winsock error number in LastSocketError(), which is
// per thread: WSAGetLastError on Windows, errno mapped onto the same
// numbers on POSIX (ECONNREFUSED 10061, a receive time-out 10060,
// EADDRNOTAVAIL 10049, a would-block 10035, ...; the whole table is in
// platform/posix/socket_errors.h). Successful calls and time-outs of
// WaitReadable leave LastSocketError() as it was.
//
// The Windows backend uses only the Winsock 1.1 calls (WSAStartup 1.1,
// socket, setsockopt, gethostbyname, connect, send, recv, select,
// ioctlsocket, closesocket). The POSIX backend never raises SIGPIPE.
#pragma once

#include <cstdint>

#include "platform/error.h"

namespace platform {

// SOCKET on Windows (32 bits in the DLL), file descriptor on POSIX.
using SocketHandle = uintptr_t;

// Reference-counted start and stop of the socket library (WSAStartup with
// version 1.1; nothing to do on POSIX). Returns 0 or the Winsock error.
// Every successful start needs one SocketLibraryCleanup; a cleanup
// without a start is ignored.
int SocketLibraryStartup();
void SocketLibraryCleanup();

int LastSocketError();
void SetLastSocketError(int error);

// Converts a dotted numeric IPv4 address ("127.0.0.1": exactly four
// decimal parts of one to three digits, each at most 255, nothing else;
// leading zeros are decimal, not octal) into network byte order. Returns
// 0, or kWsaEAddrNotAvail when the text is not such an address (null and
// the empty text included). Never looks anything up.
int ParseDottedIPv4(const char* text, uint32_t& address_out);

// Looks a host name up and gives the first IPv4 address (network byte
// order). Returns 0 or the Winsock error (11001 host not found, 11002 try
// again, 11003 no recovery, 11004 no IPv4 address; 10022 for a null text).
int ResolveHostIPv4(const char* host, uint32_t& address_out);

class StreamSocket {
 public:
  StreamSocket() = default;
  ~StreamSocket();
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  // Each returns 0 or the Winsock error (also left in LastSocketError).
  // Create closes a socket that is still open first. On a socket that is
  // not open every operation fails with kWsaENotSock (10038).
  int Create();
  // 0 milliseconds: no time-out.
  int SetSendTimeout(uint32_t milliseconds);
  int SetReceiveTimeout(uint32_t milliseconds);
  // on: TCP_NODELAY, so a small send goes out at once instead of waiting
  // for the acknowledgement of the data before it (a server that delays
  // its acknowledgements would hold each such send back ~40 ms).
  int SetNoDelay(bool on);
  // A blocking connect; on POSIX the send time-out bounds it (10060).
  int Connect(uint32_t address_network_order, uint16_t port);
  int SetNonBlocking(bool on);
  bool non_blocking() const { return non_blocking_; }

  // Bytes sent, or -1. (One platform send: on a blocking socket that is
  // normally everything; the caller loops for the rest.)
  int Send(const void* buffer, int length);
  // Bytes received, 0 when the peer closed, -1 on failure (10060 after the
  // receive time-out, 10035 when non-blocking and nothing is there).
  int Receive(void* buffer, int length);
  // 1 readable (data or end of stream), 0 time-out, -1 failure.
  // timeout_us < 0 waits without limit; 0 only looks.
  int WaitReadable(int64_t timeout_us);

  bool IsOpen() const { return handle_ != kNone; }
  SocketHandle handle() const { return IsOpen() ? handle_ : 0; }
  void Close();

 private:
  // INVALID_SOCKET on Windows; never a valid descriptor on POSIX either.
  static constexpr SocketHandle kNone = ~SocketHandle(0);
  SocketHandle handle_ = kNone;
  bool non_blocking_ = false;
  uint32_t send_timeout_ms_ = 0;
};

}  // namespace platform
