// LineReader: the connection's buffered reader over the client's
// ImapSocket, a ByteSource (byte_source.h: the line and literal rules and
// their bounds).
//
// One per client (ImapClient::reader), for the client's whole life: every
// command's response and every monitor pass read through it, so it alone
// holds the bytes received and not yet consumed. Nothing is handed back
// to the socket or from one reader to another, and a partial line is
// never searched again from its start: each byte is scanned for a CRLF
// once, whoever reads. Only one thread reads at a time: the monitor while
// it watches, a command once BeginCommand has paused the monitor
// (monitor.h).
//
// The reader follows the socket's connection: every ImapSocket connect or
// close starts a new generation, and bytes held from an earlier
// generation are dropped before the reader touches anything else, so a
// new connection always starts empty.
//
// Beyond the rules of every source:
// - ReadLine assembles a line longer than one receive chunk (6,000
//   bytes) in the buffer, up to kMaxLineLength. Bytes without a line end
//   stay buffered across failed waits until the rest arrives.
// - ReadLine(timeout) gives the line the time-out from its first byte to
//   its end, not each wait: a server that trickles a line gets 10060
//   after one time-out, however promptly each byte comes. A line begun
//   before this read (bytes held from the monitor's reads, which never
//   wait, or from an earlier read that gave up) counts from this read's
//   start: the monitor holds no call that the server could stall, and a
//   command must not fail at once on a line that the server began before
//   the command was issued.
// - ReadLiteral takes the bytes already buffered first; when the network
//   is needed, engine event 10 is raised with (n, 0), then (n, bytes held)
//   after each receive, and (0, 0) at the end. Those bytes are received as
//   they are (a NUL stays a NUL). A literal must keep moving: it fails
//   with 10060 once fewer than kLiteralProgressBytes have arrived within
//   one time-out (the progress events go on meanwhile), so a big literal
//   on a slow link is read whole, and a trickle is given up. (A server
//   that falls silent altogether is given up by the socket's own receive
//   time-out, the client's time-out at connect.) The bytes go straight
//   into the literal's buffer: a new one, or the one offered for reuse
//   (ByteSource::OfferReusable).
// - A line's first receive, and a wait, whose time-out is the socket's own
//   receive time-out (ImapSocket::ReceiveTimeoutCarries: a command's
//   blocking plain socket) receive at once, without a readiness test
//   before: a response costs one system call fewer, and a silent server
//   still gets 10060 after the time-out, the connection staying usable.
// - A receive that meets the server's close gives 10057, a failing one
//   the socket's error (10054 for a reset); the connection is closed and
//   every later read reports the same error until the next connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imap/byte_source.h"
#include "imap/imap_socket.h"

class LineReader final : public wfimap::ByteSource {
 public:
  // The least a literal must bring within one time-out.
  static constexpr size_t kLiteralProgressBytes = 1024;

  LineReader(ImapSocket* socket, ImapClient* client);

  // timeout_seconds > 0: the line has up to that long, from its first
  // byte (above); 0: take only what is already there: the buffered
  // bytes, and the connection's (ImapSocket::ReadableNow) unless the last
  // receive already took all it held (known for the plain socket only). That last rule spares a
  // readiness test after every response (a server round trip of its own
  // under Wine); the callers look at the connection again with their next
  // wait or poll.
  wfbase::ByteText ReadLine(int timeout_seconds) override;
  wfbase::ByteText ReadLiteral(uint64_t n) override;
  // 1 at once when a complete line is held, else the socket's wait (0
  // seconds: no limit). When the socket's receive time-out carries the
  // wait (ImapSocket::ReceiveTimeoutCarries), the wait is a receive whose
  // bytes are held for the next read; a close or failure it meets ends
  // the connection and answers 1, the next read reporting it.
  int WaitReadable(int timeout_seconds) override;
  // The same without any wait (ImapSocket::ReadableNow): the monitor's
  // test before each pass.
  int ReadableNow();

  // Bytes the greeting's receive brought after the greeting line (NULs
  // already spaces), held as received by this reader. Ignored when
  // `generation` is no longer the socket's connection. False when memory
  // ran out (the bytes are lost).
  bool AddReceived(const char* bytes, size_t length, uint32_t generation);

  // Bytes received and not yet returned. A snapshot that any thread may
  // ask for (EndCommand's "is anything waiting", tests).
  size_t buffered_length() const { return held_snapshot_.load(std::memory_order_relaxed); }
  bool HoldsPartialLine() override;

  // A cancel check for every read made on the calling thread (the
  // monitor's, for its whole life; null removes it). Asked before every
  // read, wait and receive; once it answers true, reads on that thread
  // give up at once (null) without touching the reader or the socket
  // again, and their waits are cut into one-second slices so that the
  // answer is seen promptly. A stopped monitor therefore lets go of the
  // connection within a second even while a server trickles a literal,
  // and never reads a connection that a command or a reconnect has taken
  // over since, even when it comes back late from an owner's callback.
  // The bytes of a literal given up halfway are dropped (the connection is
  // being stopped or replaced).
  using CancelCheck = bool (*)(const void* context);
  static void SetThreadCancelCheck(CancelCheck check, const void* context);

 private:
  size_t Held() const { return buffered_.size() - start_; }
  // Drops the bytes of a connection that has been closed since.
  void FollowConnection();
  void Clear();
  void Compact();  // moves the held bytes to the front
  // Index of the first LF in the held bytes, or npos; scans each byte
  // once.
  size_t FindLineEnd();
  void DropStream(int error) override;
  // A receive that failed or met the close: `error` (0: the close) is
  // kept as the end of this connection and the socket is closed.
  void EndConnection(int error);
  // True (with the last error set) when this reader ended the connection.
  bool Ended();
  // The start of a readiness test, which looks at the connection afresh:
  // follows the connection, forgets what the last receive knew; true when
  // a complete line is held.
  bool HoldsLineLookingAfresh();
  void Publish() { held_snapshot_.store(Held(), std::memory_order_relaxed); }
  // True when a receive on this thread may stand for a wait of `ms`
  // (below 0: no limit) before it: the socket's receive time-out is that
  // long, and no cancel check needs the wait cut into slices.
  bool ReceiveCarriesWait(int64_t ms) const;
  // One receive of up to a chunk behind the held bytes, NULs made spaces.
  // The receive's result; below 1 the held bytes are as they were (the
  // error in LastSocketError()). May throw std::bad_alloc.
  int ReceiveChunk();
  // The socket's wait for up to `ms` milliseconds (below 0: no limit),
  // in slices when the thread has a cancel check. kWaitCancelled when the
  // check said so.
  int WaitForData(int64_t ms);
  static constexpr int kWaitCancelled = -2;

  ImapSocket* const socket_;
  // Received bytes not yet returned are buffered_[start_, size()); NULs
  // there are already spaces.
  std::string buffered_;
  size_t start_ = 0;
  size_t scanned_ = 0;       // no LF in buffered_[start_, scanned_)
  uint32_t generation_ = 0;  // the connection buffered_ came from
  // The last receive got less than it asked for, so it emptied the
  // connection; consumed by the next ReadLine(0) that finds no line, and
  // forgotten at every readiness test (which looks afresh).
  bool connection_emptied_ = false;
  // Why this reader closed the connection of generation_ (0: it did not);
  // what every read reports until the next connection.
  int end_error_ = 0;
  std::atomic<size_t> held_snapshot_{0};
};
