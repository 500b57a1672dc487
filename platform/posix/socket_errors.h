// errno and getaddrinfo results onto the Winsock numbers of
// platform/error.h (POSIX socket backend).
#pragma once

namespace platform {
namespace posix {

// ECONNREFUSED 10061, EADDRNOTAVAIL 10049, ETIMEDOUT 10060, ECONNRESET
// and EPIPE 10054, ENOTCONN 10057, EHOSTUNREACH 10065, ENETUNREACH 10051,
// EINVAL 10022, ... (the table in socket_errors.cpp). EAGAIN/EWOULDBLOCK
// depend on the socket: 10035 when it is non-blocking, 10060 when it is
// blocking (only a receive or send time-out gives EAGAIN there). Anything
// without a Winsock counterpart: 10107 (WSASYSCALLFAILURE).
int SocketErrorFromErrno(int error, bool non_blocking);

// getaddrinfo's EAI_* results: EAI_NONAME 11001, EAI_AGAIN 11002,
// EAI_FAIL 11003, EAI_NODATA/EAI_ADDRFAMILY 11004, EAI_MEMORY 10055,
// EAI_SYSTEM the mapped errno, others 11003.
int SocketErrorFromAddrInfo(int result, int error);

}  // namespace posix
}  // namespace platform
