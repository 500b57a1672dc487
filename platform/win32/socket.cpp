// IPv4 stream sockets, Windows backend: Winsock 1.1 calls only.
//
// The error numbers are Winsock's own (WSAGetLastError), which the POSIX
// backend imitates.
#include "platform/socket.h"

#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "platform/common/socket_checks.h"

namespace platform {

using socket_checks::Fail;
using socket_checks::FailMinusOne;
using socket_checks::TransferArgumentsOk;

namespace {

// Started-and-not-yet-cleaned-up count of this module's WSAStartup calls.
// Winsock counts too; this one lets a stray cleanup be ignored.
volatile LONG g_started = 0;

SOCKET Native(SocketHandle handle) { return static_cast<SOCKET>(handle); }

// Winsock (Wine's at least) may clear the thread's error number on
// success; the POSIX backend never does. Calls that succeed, and a
// readiness wait that times out, leave the number as it was before.
class KeepErrorOnSuccess {
 public:
  KeepErrorOnSuccess() : saved_(WSAGetLastError()) {}
  void Succeeded() { WSASetLastError(saved_); }

 private:
  int saved_;
};

// 0 or the Winsock error.
int SetTimeoutOption(SOCKET s, int option, uint32_t milliseconds) {
  KeepErrorOnSuccess keep;
  DWORD value = milliseconds;
  if (setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof(value)) != 0) {
    return Fail(WSAGetLastError());
  }
  keep.Succeeded();
  return 0;
}

}  // namespace

int SocketLibraryStartup() {
  WSADATA data;
  int rc = WSAStartup(MAKEWORD(1, 1), &data);
  if (rc != 0) return Fail(rc);
  if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
    WSACleanup();
    return Fail(WSAVERNOTSUPPORTED);
  }
  InterlockedIncrement(&g_started);
  return 0;
}

void SocketLibraryCleanup() {
  // Decrement only from a positive count, so an unmatched call does nothing.
  for (;;) {
    LONG count = g_started;
    if (count <= 0) return;
    if (InterlockedCompareExchange(&g_started, count - 1, count) == count) break;
  }
  WSACleanup();
}

int LastSocketError() { return WSAGetLastError(); }
void SetLastSocketError(int error) { WSASetLastError(error); }

int ResolveHostIPv4(const char* host, uint32_t& address_out) {
  if (host == nullptr) return Fail(kWsaEInval);
  KeepErrorOnSuccess keep;
  hostent* entry = gethostbyname(host);
  if (entry == nullptr) {
    int error = WSAGetLastError();
    return Fail(error != 0 ? error : kWsaHostNotFound);
  }
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list == nullptr ||
      entry->h_addr_list[0] == nullptr) {
    return Fail(kWsaNoData);
  }
  std::memcpy(&address_out, entry->h_addr_list[0], sizeof(address_out));
  keep.Succeeded();
  return 0;
}

int StreamSocket::Create() {
  Close();
  KeepErrorOnSuccess keep;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return Fail(WSAGetLastError());
  keep.Succeeded();
  handle_ = static_cast<SocketHandle>(s);
  non_blocking_ = false;
  send_timeout_ms_ = 0;
  return 0;
}

int StreamSocket::SetSendTimeout(uint32_t milliseconds) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  int rc = SetTimeoutOption(Native(handle_), SO_SNDTIMEO, milliseconds);
  if (rc == 0) send_timeout_ms_ = milliseconds;
  return rc;
}

int StreamSocket::SetReceiveTimeout(uint32_t milliseconds) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  return SetTimeoutOption(Native(handle_), SO_RCVTIMEO, milliseconds);
}

int StreamSocket::SetNoDelay(bool on) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  KeepErrorOnSuccess keep;
  BOOL value = on ? TRUE : FALSE;
  if (setsockopt(Native(handle_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value),
                 sizeof(value)) != 0) {
    return Fail(WSAGetLastError());
  }
  keep.Succeeded();
  return 0;
}

int StreamSocket::Connect(uint32_t address_network_order, uint16_t port) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  sockaddr_in to;
  std::memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = address_network_order;
  KeepErrorOnSuccess keep;
  if (connect(Native(handle_), reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
    return Fail(WSAGetLastError());
  }
  keep.Succeeded();
  return 0;
}

int StreamSocket::SetNonBlocking(bool on) {
  if (!IsOpen()) return Fail(kWsaENotSock);
  u_long value = on ? 1 : 0;
  KeepErrorOnSuccess keep;
  if (ioctlsocket(Native(handle_), FIONBIO, &value) != 0) return Fail(WSAGetLastError());
  keep.Succeeded();
  non_blocking_ = on;
  return 0;
}

int StreamSocket::Send(const void* buffer, int length) {
  if (!TransferArgumentsOk(*this, buffer, length)) return -1;
  KeepErrorOnSuccess keep;
  int sent = send(Native(handle_), static_cast<const char*>(buffer), length, 0);
  if (sent == SOCKET_ERROR) return -1;
  keep.Succeeded();
  return sent;
}

int StreamSocket::Receive(void* buffer, int length) {
  if (!TransferArgumentsOk(*this, buffer, length)) return -1;
  KeepErrorOnSuccess keep;
  int got = recv(Native(handle_), static_cast<char*>(buffer), length, 0);
  if (got == SOCKET_ERROR) return -1;
  keep.Succeeded();
  return got;
}

int StreamSocket::WaitReadable(int64_t timeout_us) {
  if (!IsOpen()) return FailMinusOne(kWsaENotSock);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Native(handle_), &readable);
  timeval limit;
  timeval* limit_p = nullptr;
  if (timeout_us >= 0) {
    int64_t seconds = timeout_us / 1000000;
    if (seconds > 0x7fffffff) seconds = 0x7fffffff;
    limit.tv_sec = static_cast<long>(seconds);
    limit.tv_usec = static_cast<long>(timeout_us % 1000000);
    limit_p = &limit;
  }
  KeepErrorOnSuccess keep;
  int rc = select(0, &readable, nullptr, nullptr, limit_p);
  if (rc == SOCKET_ERROR) return -1;
  keep.Succeeded();
  return rc > 0 ? 1 : 0;
}

void StreamSocket::Close() {
  if (IsOpen()) {
    // closesocket may overwrite the thread's error; a caller that closes
    // after a failure still reads the failure's number.
    int saved = WSAGetLastError();
    closesocket(Native(handle_));
    WSASetLastError(saved);
    handle_ = kNone;
  }
  non_blocking_ = false;
  send_timeout_ms_ = 0;
}

}  // namespace platform
