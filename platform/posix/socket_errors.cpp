// errno and getaddrinfo results onto Winsock numbers.
#include "platform/posix/socket_errors.h"

#include <cerrno>
#include <netdb.h>

#include "platform/error.h"

namespace platform {
namespace posix {

namespace {

// Winsock numbers that platform/error.h does not name.
constexpr int kWsaEAlready = 10037;
constexpr int kWsaEDestAddrReq = 10039;
constexpr int kWsaEProtoType = 10041;
constexpr int kWsaENoProtoOpt = 10042;
constexpr int kWsaEProtoNoSupport = 10043;
constexpr int kWsaEOpNotSupp = 10045;
constexpr int kWsaENetReset = 10052;
constexpr int kWsaEHostDown = 10064;
constexpr int kWsaSysCallFailure = 10107;

// Pairs one errno value with the Winsock number reported for it.
struct ErrnoRow {
  int error;
  int winsock;
};

// Searched from the top, so the first row for an errno value wins. Several values may share one
// number, as EMFILE and ENFILE do. EAGAIN has no row because its answer depends on the socket's
// mode.
constexpr ErrnoRow kErrnoTable[] = {
    {EINTR, kWsaEIntr},
    {EBADF, kWsaENotSock},  // a closed descriptor: Windows says "not a socket"
    {EACCES, kWsaEAcces},
    {EPERM, kWsaEAcces},
    {EFAULT, kWsaEFault},
    {EINVAL, kWsaEInval},
    {EMFILE, kWsaEMFile},
    {ENFILE, kWsaEMFile},
    {EINPROGRESS, kWsaEInProgress},
    {EALREADY, kWsaEAlready},
    {ENOTSOCK, kWsaENotSock},
    {EDESTADDRREQ, kWsaEDestAddrReq},
    {EMSGSIZE, kWsaEMsgSize},
    {EPROTOTYPE, kWsaEProtoType},
    {ENOPROTOOPT, kWsaENoProtoOpt},
    {EPROTONOSUPPORT, kWsaEProtoNoSupport},
    {EOPNOTSUPP, kWsaEOpNotSupp},
    {EAFNOSUPPORT, kWsaEAfNoSupport},
    {EADDRINUSE, kWsaEAddrInUse},
    {EADDRNOTAVAIL, kWsaEAddrNotAvail},
    {ENETDOWN, kWsaENetDown},
    {ENETUNREACH, kWsaENetUnreach},
    {ENETRESET, kWsaENetReset},
    {ECONNABORTED, kWsaEConnAborted},
    {ECONNRESET, kWsaEConnReset},
    // Writing to a connection the peer has reset: Windows reports the reset.
    {EPIPE, kWsaEConnReset},
    {ENOBUFS, kWsaENoBufs},
    {ENOMEM, kWsaENoBufs},
    {EISCONN, kWsaEIsConn},
    {ENOTCONN, kWsaENotConn},
    {ESHUTDOWN, kWsaEShutdown},
    {ETIMEDOUT, kWsaETimedOut},
    {ECONNREFUSED, kWsaEConnRefused},
    {EHOSTDOWN, kWsaEHostDown},
    {EHOSTUNREACH, kWsaEHostUnreach},
};

}  // namespace

int SocketErrorFromErrno(int error, bool non_blocking) {
  // Both names are tested because POSIX lets them differ. For example, a receive that outlives
  // SO_RCVTIMEO on a blocking socket fails with EAGAIN and becomes 10060, while the same errno on
  // a non-blocking socket becomes 10035.
  if (error == EAGAIN || error == EWOULDBLOCK) {
    return non_blocking ? kWsaEWouldBlock : kWsaETimedOut;
  }
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.error == error) return row.winsock;
  }
  // An error of 0 has no row either and ends up here, so call this only after a real failure.
  return kWsaSysCallFailure;
}

// error is read for EAI_SYSTEM alone; for the other results it may hold a stale errno.
int SocketErrorFromAddrInfo(int result, int error) {
  switch (result) {
    case 0:
      return 0;
    case EAI_NONAME:
      return kWsaHostNotFound;
    case EAI_AGAIN:
      return kWsaTryAgain;
    case EAI_FAIL:
      return kWsaNoRecovery;
#ifdef EAI_NODATA
    // Not all C libraries define this constant or the next one, hence the preprocessor guards.
    case EAI_NODATA:
      return kWsaNoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return kWsaNoData;
#endif
    case EAI_MEMORY:
      return kWsaENoBufs;
    case EAI_SYSTEM:
      // A name lookup has no socket of the caller's behind it, so it counts as blocking, and
      // EAGAIN would give 10060.
      return SocketErrorFromErrno(error, false);
    default:
      return kWsaNoRecovery;
  }
}

}  // namespace posix
}  // namespace platform
