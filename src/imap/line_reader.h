// LineReader: the buffered reader over the client's ImapSocket, made for
// one command's response or one monitor pass.
//
// Contract:
// - ReadLine(timeout) gives a new NUL-terminated line without its CRLF, or
//   null. It never gives a partial line: bytes without a CRLF stay
//   buffered (across failed waits) until the rest arrives. A line may be
//   longer than one receive chunk (6,000 bytes): it is assembled in the
//   buffer, up to kMaxLineLength. Each NUL byte received becomes a space.
//   The line goes to the client's log callback before it is returned.
// - ReadLiteral(n) gives a new block of n bytes plus a NUL, or null. Bytes
//   already buffered are used first; when the network is needed, engine
//   event 10 is raised with (n, 0), then (n, bytes held) after each
//   receive, and (0, 0) at the end.
// - Destroying the reader hands whatever it still buffers back to the
//   socket (ImapSocket unread input), where the next reader of the same
//   connection takes it: received bytes are not lost between readers.
//
// Limits (named bounds, each refused with a fixed log message, the
// reader's last error kWsaEMsgSize and the connection closed, because the
// stream cannot be followed past a line or literal that is not read):
// - kMaxLineLength, 32 MiB: far above any real response line (an untagged
//   SEARCH listing three million message numbers is about 24 MB; FETCH
//   data of any size comes as literals), and small enough that the line,
//   its buffer and the caller's copy fit a 32-bit process.
// - kMaxLiteralSize, 256 MiB: above the largest messages that mail
//   systems accept (Exchange Online's 150 MB cap, Gmail's 25 MB) and near
//   the largest single block a 32-bit process (2 GiB of address space,
//   shared with the host program) can still expect to allocate. A bigger
//   size is a broken or hostile server; it is never allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imap/imap_client.h"
#include "imap/imap_socket.h"
#include "imap/owned_text.h"

namespace wfimap {

constexpr size_t kReceiveChunk = 6000;
constexpr size_t kMaxLineLength = size_t(32) << 20;
constexpr uint64_t kMaxLiteralSize = uint64_t(256) << 20;

// Parses the digits of a literal size ("{123}" without the braces).
// Saturates at UINT64_MAX instead of wrapping, so that ReadLiteral refuses
// an overlong number as too large. False when the text holds no digit or
// anything but digits.
bool ParseLiteralSize(const char* digits, size_t length, uint64_t& size_out);

}  // namespace wfimap

class LineReader {
 public:
  // All fields 0 except the socket; the creator then sets the client.
  explicit LineReader(ImapSocket* socket);
  // Gives the buffered bytes back to the socket, then frees them.
  virtual ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Owner: supplies the time-out, the log callback and the engine event
  // handler. May stay null (nothing is logged, no event raised).
  ImapClient* client = nullptr;

  // timeout_seconds > 0: wait up to that long for each piece; 0: take only
  // what is already there: the buffered bytes, and the connection's
  // (ImapSocket::ReadableNow) unless the last receive already took all it
  // held (known for the plain socket only). That last rule spares a
  // readiness test after every response
  // (a server round trip of its own under Wine); the callers look at the
  // connection again with their next wait or poll.
  wfimap::OwnedText ReadLine(int timeout_seconds);
  wfimap::OwnedText ReadLiteral(uint64_t n);

  // 0, or the platform error of the last failed wait or receive (10060
  // when a wait timed out, 0 when a poll found nothing), or kWsaEMsgSize
  // for a refused line or literal, kErrorNotEnoughMemory when memory ran
  // out.
  int last_error() const { return last_error_; }
  // Bytes received and not yet returned.
  size_t buffered_length() const { return Held(); }
  // Buffered bytes without a complete line (WaitForCompletion).
  bool HoldsPartialLine() const;

  // For the monitor thread's reader: asked before every wait and every
  // receive; once it answers true, reads give up at once (null, last error
  // kWsaEIntr) without touching the socket again, and waits are cut into
  // one-second slices so that the answer is seen promptly. A stopped
  // monitor therefore lets go of the socket within a second even while a
  // server trickles a literal, and never reads a connection that a
  // command or a reconnect has taken over since. The bytes of a literal
  // given up halfway are dropped (the connection is being stopped or
  // replaced).
  using CancelCheck = bool (*)(const void* context);
  void SetCancelCheck(CancelCheck check, const void* context) {
    cancel_check_ = check;
    cancel_context_ = context;
  }

 private:
  // Takes the socket's unread input (true when that added bytes); drops
  // own bytes of a connection that has been closed since.
  bool TakeSocketInput();
  size_t Held() const { return buffered_.size() - start_; }
  void Clear();
  void Compact();  // moves the held bytes to the front
  // Index of the first CRLF in the buffer, or npos.
  size_t FindLineEnd();
  void Refuse(const char* message);
  int TimeoutSeconds() const;
  bool Cancelled() const { return cancel_check_ != nullptr && cancel_check_(cancel_context_); }
  // WaitReadable(seconds) (0 or less: no limit), in slices when a cancel
  // check is set. kWaitCancelled when the check said so.
  int WaitForData(int seconds);
  static constexpr int kWaitCancelled = -2;

  int last_error_ = 0;
  // Received bytes not yet returned are buffered_[start_, size()); NULs
  // there are already spaces.
  std::string buffered_;
  ImapSocket* socket_;
  size_t start_ = 0;
  size_t scanned_ = 0;       // no CRLF starts in buffered_[start_, scanned_)
  uint32_t generation_ = 0;  // the connection buffered_ came from
  // The last receive got less than it asked for, so it emptied the
  // connection; consumed by the next ReadLine(0) that finds no line.
  bool connection_emptied_ = false;
  CancelCheck cancel_check_ = nullptr;
  const void* cancel_context_ = nullptr;
};
