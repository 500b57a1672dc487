// IPv4 stream sockets with Winsock semantics on both backends.
//
// Failures return -1 (or a nonzero Winsock number where the signature says
// so) and leave the Winsock error number in LastSocketError(), which is
// per thread: WSAGetLastError on Windows, errno mapped onto the same
// numbers on POSIX (ECONNREFUSED 10061, a receive time-out 10060,
// EADDRNOTAVAIL 10049, a would-block 10035, ...).
#pragma once

#include <cstdint>

#include "platform/error.h"

namespace platform {

// SOCKET on Windows (32 bits in the DLL), file descriptor on POSIX.
using SocketHandle = uintptr_t;

// Reference-counted start and stop of the socket library (WSAStartup with
// version 1.1). Returns 0 or the Winsock error.
int SocketLibraryStartup();
void SocketLibraryCleanup();

int LastSocketError();
void SetLastSocketError(int error);

// Converts a dotted numeric IPv4 address ("127.0.0.1") into network byte
// order. Returns 0, or kWsaEAddrNotAvail when the text is not such an
// address (the empty text included).
int ParseDottedIPv4(const char* text, uint32_t& address_out);

// Looks a host name up and gives the first IPv4 address (network byte
// order). Returns 0 or the Winsock error (11001 host not found, ...).
int ResolveHostIPv4(const char* host, uint32_t& address_out);

class StreamSocket {
 public:
  StreamSocket() = default;
  ~StreamSocket();
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  // Each returns 0 or the Winsock error (also left in LastSocketError).
  int Create();
  int SetSendTimeout(uint32_t milliseconds);
  int SetReceiveTimeout(uint32_t milliseconds);
  int Connect(uint32_t address_network_order, uint16_t port);
  int SetNonBlocking(bool on);

  // Bytes sent, or -1.
  int Send(const void* buffer, int length);
  // Bytes received, 0 when the peer closed, -1 on failure (10060 after the
  // receive time-out, 10035 when non-blocking and nothing is there).
  int Receive(void* buffer, int length);
  // 1 readable (data or end of stream), 0 time-out, -1 failure.
  // timeout_us < 0 waits without limit.
  int WaitReadable(int64_t timeout_us);

  bool IsOpen() const { return handle_ != kNone; }
  SocketHandle handle() const { return IsOpen() ? handle_ : 0; }
  void Close();

 private:
#ifdef _WIN32
  static constexpr SocketHandle kNone = ~SocketHandle(0);  // INVALID_SOCKET
#else
  static constexpr SocketHandle kNone = ~SocketHandle(0);
#endif
  SocketHandle handle_ = kNone;
  bool non_blocking_ = false;
};

}  // namespace platform
