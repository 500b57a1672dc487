// The engine's transport socket: one per ImapClient.
//
// Wraps a platform stream socket and hands each operation to the
// secure-channel add-on's table instead when the secure channel is active
// (the first value given with the table is non-zero) and the operation's
// entry is set; the entry's result is then returned unchanged. Otherwise
// the plain behaviour applies. Results are the platform's: counts, or -1
// with the Winsock number in platform::LastSocketError().
//
// Every connection has its own generation number: the connection's
// reader (LineReader), which holds whatever was received and not yet
// consumed, drops its bytes when the generation changes, so bytes of an
// old connection never reach a new one.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "imap/imap_client.h"
#include "imap/span_timer.h"
#include "platform/socket.h"

class ImapSocket {
 public:
  using ResolveFn = int (*)(const char* host, uint32_t& address_out);

  // Result of Connect when the secure channel is active without entry 13.
  static constexpr int kSecureConnectMissing = kImapSecureChannelFailed;
  // Result of Connect when a fault is raised inside the plain connect.
  static constexpr int kConnectFault = 1;

  ImapSocket();
  // Close(), then entry 14 (release) with the context whenever it is set.
  ~ImapSocket();
  ImapSocket(const ImapSocket&) = delete;
  ImapSocket& operator=(const ImapSocket&) = delete;

  // Plain: 0 or the Winsock error of the failing step (the socket is then
  // closed): socket creation, the two time-out options (both timeout_ms),
  // TCP_NODELAY (on: the secure path leaves its socket's options to the
  // add-on), the address (a host text without a letter is a dotted numeric address
  // and is never looked up: 10049 when it is not one, the empty text
  // included; any other text is looked up by name), the connect. A port
  // outside 1..65535 gives 10049 as Winsock does for port 0. Secure: entry
  // 13 (ctx, host, timeout_ms, active, port, second), or 20 without it.
  int Connect(const char* host, uint32_t timeout_ms, int32_t port);

  // Sends everything (looping over partial sends). Returns length, or -1
  // (the socket is then closed). Secure: entry 1.
  int Send(const char* buffer, int length);

  // One receive into buffer, which must hold length + 1 bytes; a positive
  // count is NUL-terminated at buffer[count]. Null buffer: -1. Secure:
  // entry 5.
  virtual int Receive(char* buffer, int length);

  // Receives into buffer (length + 1 bytes) until the data holds a CRLF or
  // the buffer is full; NUL-terminated. The first receive below 1 closes
  // the socket and is returned (a would-block, 10035, leaves it open). A
  // later receive below 1 ends the call but the bytes already there are
  // kept: the count so far is returned, and the later failure stays in
  // LastSocketError() (a would-block is not a failure and leaves the
  // previous number). Secure: entry 4.
  //
  // With `line` (plain socket only), the line has that long from its
  // first byte: the first receive that brings bytes starts the timer
  // (unless an earlier call over the same line did), and before every
  // receive after that the socket is waited on for what is left. When it
  // runs out the call ends as after a failing receive, with 10060: a
  // trickling server cannot hold it beyond the span, while each receive's
  // own time-out would start again after every byte.
  int ReceiveLine(char* buffer, int length, wfimap::SpanTimer* line = nullptr);

  // 1 readable, 0 time-out, -1 failure (closed socket: -1). 0 seconds
  // waits without limit. Secure: entry 2.
  int WaitReadable(int seconds);
  // The same in milliseconds: below 0 waits without limit, 0 only looks
  // (ReadableNow). Secure: entry 2 in whole seconds, rounded up, since
  // its 0 means no limit.
  int WaitReadableMs(int64_t milliseconds);
  // Readiness test with a 10-microsecond wait. Secure: entry 6.
  int PollReadable();
  // Readiness test without any wait: "is something already here?". The
  // readers use it to take only what has arrived, where a timed test would
  // cost a timer's slack (tens of microseconds on Linux) on every command.
  // Secure: entry 6, the add-on's own poll.
  int ReadableNow();

  // True when a receive on this socket gives up exactly when a wait of
  // `wait_ms` would (below 0: no limit): the plain socket, open and in
  // blocking mode, whose receive time-out (set at connect to the connect's
  // time-out) is that long. A reader may then receive at once instead of
  // waiting first: one system call fewer per response, and a silent server
  // still gets 10060 after the same time. Never for the secure channel,
  // whose receive is the add-on's.
  bool ReceiveTimeoutCarries(int64_t wait_ms) const;

  // The connected flag. Secure: entry 7.
  bool IsConnected();
  // Nothing to do when the socket is in that mode already. Secure: entry 8.
  void SetNonBlocking(bool on);
  // The socket handle, 0 when closed. Secure: entry 9.
  intptr_t SocketHandle();
  // Secure: entry 12. Then, in every case, the plain socket (if open) is
  // closed, the connected flag cleared and a new generation begun.
  void Close();
  // Entry 15's result when the secure channel is active, else 0.
  int SecureError();
  // Copies the 18 entries; values null: secure active and second value 0.
  // A null table changes nothing.
  void SetSecureChannel(const SecureChannelTable* table, const intptr_t* values);
  bool SecureActive() const { return secure_active_ != 0; }

  // Changes whenever the connection is closed or (re)connected.
  uint32_t generation() const { return generation_.load(); }

  // For tests: the name look-up used by Connect (default
  // platform::ResolveHostIPv4).
  void SetResolverForTesting(ResolveFn resolver) { resolver_ = resolver; }

 private:
  // The entry's address when the call is to be delegated, else 0.
  intptr_t Delegate(SecureChannelTable::Entry entry) const;
  intptr_t Context() const { return table_.entry[SecureChannelTable::kContext]; }
  int PlainConnect(const char* host, uint32_t timeout_ms, int32_t port);
  // Receive and ReceiveLine: a null buffer gives -1 with 10014; else the
  // entry's result when delegated; else nothing, and the plain receive
  // follows.
  std::optional<int> RefuseOrDelegateReceive(SecureChannelTable::Entry entry, char* buffer,
                                             int length);
  // PollReadable and ReadableNow: entry 6, else the plain test with the
  // given wait.
  int Poll(int64_t plain_wait_us);
  // The plain socket's readiness wait (-1 waits without limit); a closed
  // socket gives -1 with 10038.
  int PlainWaitReadable(int64_t timeout_us);
  // ReceiveLine's wait before a receive once the line's span has started:
  // true when the socket is readable in time; false with 10060 (or the
  // wait's failure) in LastSocketError().
  bool WaitWithinLine(wfimap::SpanTimer* line);
  void ClosePlain();
  void NewGeneration() { generation_.fetch_add(1); }

  // The socket's own fields.
  uint32_t connect_timeout_ms_ = 0;  // also the plain socket's receive time-out
  intptr_t secure_second_ = 0;
  SecureChannelTable table_{};
  intptr_t secure_active_ = 0;
  uint32_t resolved_address_ = 0;  // the "host entry": the last look-up's address
  std::atomic<bool> connected_{false};
  platform::StreamSocket socket_;
  // Mirror of socket_.handle() for readers on other threads.
  std::atomic<intptr_t> handle_{0};

  std::atomic<uint32_t> generation_{1};

  ResolveFn resolver_;
};

namespace wfimap {
// True when the host text is to be looked up by name: it holds an ASCII
// letter, or a byte of 0x80 and up (a letter of the code page); a text of
// digits, dots and anything else is taken as a dotted numeric address.
bool HostNeedsLookup(const char* host);
}  // namespace wfimap
