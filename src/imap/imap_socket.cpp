// The engine's transport socket.
#include "imap/imap_socket.h"

#include <climits>
#include <cstring>
#include <new>

using wfimap::HostNeedsLookup;

namespace {

// The table stores its functions as plain integers, and this turns one back into a callable
// pointer. Nothing checks the match, so the caller must name the Fn type that belongs to the entry
// it read, and must have ruled out 0 first.
template <typename Fn>
Fn As(intptr_t address) {
  return reinterpret_cast<Fn>(address);
}

bool HasCrlf(const char* data, int from, int to) {
  // With "ab\r" held and "\n" just received, from is 3 and to is 4. Stepping back to 2 lets the
  // pair be seen across the two parts.
  if (from > 0) --from;  // a CR at the end of the earlier part
  for (int i = from; i + 1 < to; ++i) {
    if (data[i] == '\r' && data[i + 1] == '\n') return true;
  }
  return false;
}

}  // namespace

namespace wfimap {

bool HostNeedsLookup(const char* host) {
  if (host == nullptr) return false;
  // Read as unsigned, since where char is signed a byte of 0x80 and up would be negative and fail
  // the first test. "1a" needs a look-up, "1.2" does not.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(host); *p != 0; ++p) {
    if (*p >= 0x80 || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) return true;
  }
  return false;
}

}  // namespace wfimap

ImapSocket::ImapSocket() : resolver_(&platform::ResolveHostIPv4) {}

ImapSocket::~ImapSocket() {
  Close();
  // Tested on the table itself and not through Delegate, so the add-on's context is released even
  // when the secure channel is inactive. It comes after Close, whose entry still uses that
  // context.
  intptr_t release = table_.entry[SecureChannelTable::kRelease];
  if (release != 0) As<SecureChannelTable::ReleaseFn>(release)(Context());
}

// A result of 0 covers both an inactive channel and an unset entry. Callers take either as the
// sign to go on with the plain socket, so one operation can be delegated while another is not.
intptr_t ImapSocket::Delegate(SecureChannelTable::Entry entry) const {
  return secure_active_ != 0 ? table_.entry[entry] : 0;
}

int ImapSocket::Connect(const char* host, uint32_t timeout_ms, int32_t port) {
  if (secure_active_ != 0) {
    // A new connection: the reader's bytes of an earlier one are stale.
    ClosePlain();
    intptr_t connect = table_.entry[SecureChannelTable::kConnect];
    if (connect == 0) return kSecureConnectMissing;
    // A timeout above INT_MAX is capped, because a bare cast could hand the add-on a negative
    // number.
    int timeout = timeout_ms > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeout_ms);
    return As<SecureChannelTable::ConnectFn>(connect)(Context(), host, timeout, secure_active_, port,
                                                       secure_second_);
  }
  try {
    return PlainConnect(host, timeout_ms, port);
  } catch (...) {
    ClosePlain();
    return kConnectFault;
  }
}

int ImapSocket::PlainConnect(const char* host, uint32_t timeout_ms, int32_t port) {
  connected_ = false;
  connect_timeout_ms_ = timeout_ms;
  ClosePlain();

  // From here the first error is carried down: each later step runs only while error is 0, so the
  // number reported is that of the earliest failure. A bad port, for instance, shows only once the
  // host has yielded an address.
  int error = socket_.Create();
  if (error == 0) {
    handle_ = static_cast<intptr_t>(socket_.handle());
    error = socket_.SetSendTimeout(timeout_ms);
  }
  if (error == 0) error = socket_.SetReceiveTimeout(timeout_ms);
  // Commands are small writes, each answered before the next: none may
  // wait for the acknowledgement of the one before.
  if (error == 0) error = socket_.SetNoDelay(true);
  uint32_t address = 0;
  if (error == 0) {
    error = HostNeedsLookup(host) ? resolver_(host, address) : platform::ParseDottedIPv4(host, address);
    if (error == 0) resolved_address_ = address;
  }
  if (error == 0 && (port <= 0 || port > 65535)) error = platform::kWsaEAddrNotAvail;
  if (error == 0) error = socket_.Connect(address, static_cast<uint16_t>(port));
  if (error != 0) {
    ClosePlain();
    // Set after the closing, so that nothing the closing does to the last error can replace the
    // number of the failed step.
    platform::SetLastSocketError(error);
    return error;
  }
  connected_ = true;
  return 0;
}

int ImapSocket::Send(const char* buffer, int length) {
  if (intptr_t send = Delegate(SecureChannelTable::kSend)) {
    return As<SecureChannelTable::SendFn>(send)(Context(), buffer, length);
  }
  if (buffer == nullptr || length < 0) {
    platform::SetLastSocketError(platform::kWsaEFault);
    return -1;
  }
  int total = 0;
  while (total < length) {
    int sent = socket_.Send(buffer + total, length - total);
    if (sent < 0) {
      Close();
      return -1;
    }
    if (sent == 0) break;  // never on a stream socket; no endless loop
    total += sent;
  }
  return total;
}

std::optional<int> ImapSocket::RefuseOrDelegateReceive(SecureChannelTable::Entry entry,
                                                       char* buffer, int length) {
  // Checked ahead of the delegation, so a null buffer never reaches the add-on from here.
  if (buffer == nullptr) {
    platform::SetLastSocketError(platform::kWsaEFault);
    return -1;
  }
  if (intptr_t receive = Delegate(entry)) {
    return As<SecureChannelTable::ReceiveFn>(receive)(Context(), buffer, length);
  }
  return std::nullopt;
}

int ImapSocket::Receive(char* buffer, int length) {
  // The test asks whether a result is present, not whether it is non-zero: a 0 from the add-on is
  // a final answer too and is returned.
  if (std::optional<int> done =
          RefuseOrDelegateReceive(SecureChannelTable::kReceive, buffer, length)) {
    return *done;
  }
  int got = socket_.Receive(buffer, length);
  if (got > 0) buffer[got] = '\0';
  return got;
}

bool ImapSocket::WaitWithinLine(wfimap::SpanTimer* line) {
  // Before the line's first byte, or without a limit, there is no span to keep, and the receive is
  // bounded by the socket's own time-out alone.
  if (line == nullptr || !line->started() || !line->limited()) return true;
  // An expired span counts as a time-out without looking at the socket, even if bytes are waiting.
  // A negative result keeps the error number the wait itself left.
  const int ready = line->Expired() ? 0 : WaitReadableMs(line->WaitMs());
  if (ready == 0) platform::SetLastSocketError(platform::kWsaETimedOut);
  return ready > 0;
}

int ImapSocket::ReceiveLine(char* buffer, int length, wfimap::SpanTimer* line) {
  if (std::optional<int> done =
          RefuseOrDelegateReceive(SecureChannelTable::kReceiveLine, buffer, length)) {
    return *done;
  }
  if (length <= 0) {
    platform::SetLastSocketError(platform::kWsaEInval);
    return -1;
  }
  // A span that ran out before this call's first receive fails it as that
  // receive's own time-out would.
  int got = WaitWithinLine(line) ? Receive(buffer, length) : -1;
  if (got < 1) {
    // A span that had already run out arrives here as -1 with 10060 and closes the socket as well.
    if (!(got < 0 && platform::LastSocketError() == platform::kWsaEWouldBlock)) Close();
    return got;
  }
  if (line != nullptr) line->Start();
  int total = got;
  // Only the newest part is searched, plus the byte before it. The CRLF may lie anywhere in that
  // part, so the returned bytes can run on into the next line.
  while (total < length && !HasCrlf(buffer, total - got, total)) {
    if (!WaitWithinLine(line)) break;  // the part so far is kept, 10060 stays
    int before = platform::LastSocketError();
    got = Receive(buffer + total, length - total);
    if (got < 1) {
      // The part already here is kept (and returned); a would-block only
      // means that the rest has not arrived yet.
      if (got < 0 && platform::LastSocketError() == platform::kWsaEWouldBlock) {
        platform::SetLastSocketError(before);
      }
      break;
    }
    total += got;
  }
  buffer[total] = '\0';
  return total;
}

int ImapSocket::WaitReadable(int seconds) {
  if (intptr_t wait = Delegate(SecureChannelTable::kWaitReadable)) {
    return As<SecureChannelTable::WaitReadableFn>(wait)(Context(), seconds);
  }
  // Widened before multiplying: 3000 seconds are 3,000,000,000 microseconds, more than a 32-bit
  // int holds.
  return PlainWaitReadable(seconds <= 0 ? -1 : static_cast<int64_t>(seconds) * 1000000);
}

int ImapSocket::WaitReadableMs(int64_t milliseconds) {
  // Must come before the delegation, since a 0 passed on to entry 2 would wait without limit.
  if (milliseconds == 0) return ReadableNow();
  if (intptr_t wait = Delegate(SecureChannelTable::kWaitReadable)) {
    // 1 gives 1 second and 1500 gives 2, so a short positive wait never becomes the unlimited 0.
    int64_t seconds = milliseconds < 0 ? 0 : (milliseconds + 999) / 1000;
    if (seconds > INT_MAX) seconds = INT_MAX;
    return As<SecureChannelTable::WaitReadableFn>(wait)(Context(), static_cast<int>(seconds));
  }
  return PlainWaitReadable(milliseconds < 0 ? -1 : milliseconds * 1000);
}

int ImapSocket::PollReadable() { return Poll(10); }

int ImapSocket::ReadableNow() { return Poll(0); }

// The wait applies to the plain socket only; the add-on's entry takes nothing but the context.
int ImapSocket::Poll(int64_t plain_wait_us) {
  if (intptr_t poll = Delegate(SecureChannelTable::kPollReadable)) {
    return As<SecureChannelTable::PollReadableFn>(poll)(Context());
  }
  return PlainWaitReadable(plain_wait_us);
}

int ImapSocket::PlainWaitReadable(int64_t timeout_us) {
  if (!socket_.IsOpen()) {
    platform::SetLastSocketError(platform::kWsaENotSock);
    return -1;
  }
  return socket_.WaitReadable(timeout_us);
}

bool ImapSocket::ReceiveTimeoutCarries(int64_t wait_ms) const {
  if (secure_active_ != 0 || !socket_.IsOpen() || socket_.non_blocking()) return false;
  // The option's 0 is "no time-out".
  if (wait_ms < 0) return connect_timeout_ms_ == 0;
  return wait_ms > 0 && static_cast<uint64_t>(wait_ms) == connect_timeout_ms_;
}

bool ImapSocket::IsConnected() {
  if (intptr_t is_connected = Delegate(SecureChannelTable::kIsConnected)) {
    return As<SecureChannelTable::IsConnectedFn>(is_connected)(Context()) != 0;
  }
  return connected_.load();
}

void ImapSocket::SetNonBlocking(bool on) {
  if (intptr_t set = Delegate(SecureChannelTable::kSetNonBlocking)) {
    As<SecureChannelTable::SetNonBlockingFn>(set)(Context(), on ? 1 : 0);
    return;
  }
  // Commands and monitor passes switch the mode at every hand-over; a
  // switch to the mode the socket is already in costs no system call.
  if (socket_.IsOpen() && socket_.non_blocking() != on) socket_.SetNonBlocking(on);
}

intptr_t ImapSocket::SocketHandle() {
  if (intptr_t handle = Delegate(SecureChannelTable::kSocketHandle)) {
    return As<SecureChannelTable::SocketHandleFn>(handle)(Context());
  }
  return handle_.load();
}

void ImapSocket::Close() {
  // Unlike the other delegating methods this does not return after the entry, because the plain
  // state and the generation must be reset in either case.
  if (intptr_t close = Delegate(SecureChannelTable::kClose)) {
    As<SecureChannelTable::CloseFn>(close)(Context());
  }
  ClosePlain();
}

// The flag and the mirrored handle are cleared before the socket closes, so a thread that loads
// them afterwards no longer gets a closed handle. The generation moves on even if nothing was
// open: a first plain connect that fails at a step takes it from 1 to 3, once at the start and
// once on failure.
void ImapSocket::ClosePlain() {
  connected_ = false;
  handle_ = 0;
  socket_.Close();
  NewGeneration();
}

int ImapSocket::SecureError() {
  if (intptr_t last_error = Delegate(SecureChannelTable::kLastError)) {
    return As<SecureChannelTable::LastErrorFn>(last_error)(Context());
  }
  return 0;
}

void ImapSocket::SetSecureChannel(const SecureChannelTable* table, const intptr_t* values) {
  if (table == nullptr) return;
  // The whole table is copied, context included. Passing null values later turns delegation off
  // but keeps the release entry for the destructor.
  table_ = *table;
  secure_active_ = values != nullptr ? values[0] : 0;
  secure_second_ = values != nullptr ? values[1] : 0;
}
