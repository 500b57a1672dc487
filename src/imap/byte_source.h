// ByteSource: where the response parsers get their lines and literals.
//
// The tokenizer, the FETCH, BODYSTRUCTURE, LIST and STATUS parsers and the
// response reader only ever read through this interface. The connection's
// LineReader (line_reader.h) implements it over the socket; MemorySource
// (memory_source.h) over bytes already in memory, so that the parsers run
// without a socket or a thread (tests, the response fuzz target).
//
// Every source reads by the same rules:
// - ReadLine(timeout) gives a new NUL-terminated line without its line
//   end, or null. A line ends at LF; a CR right before the LF belongs to
//   the line end, a CR anywhere else to the line (a bare LF must end the
//   line: else a server that ends its lines so would have its next
//   response swallowed into the line before). Never a partial line. Each
//   NUL byte of a line becomes a space. The line goes to the client's log
//   callback before it is returned.
// - ReadLiteral(n) gives a new block of n bytes plus a NUL, or null. The
//   spaces that directly follow a literal already received with its line
//   are dropped.
// - WaitReadable(timeout) answers 1 when a read would find something (a
//   held line, new bytes, or the end of the stream), 0 when nothing came
//   within the time-out (0 or less: no limit), -1 when the source has
//   failed or is closed.
// - last_error() is 0, or the platform error of the last failed read:
//   10060 for a time-out, the socket's error when it failed (10054 for a
//   reset), 10057 when the server closed the connection (see connect.cpp
//   for that choice), kWsaEMsgSize for a line or literal beyond its
//   bound, kErrorNotEnoughMemory when memory ran out. Once a read has
//   closed the stream, every later read gives null with that same error
//   (never the error of looking at a socket that is already closed), until
//   the connection is replaced. ReadFailureResult makes a result code of
//   it.
//
// Limits (named bounds, each refused with a fixed log message, the last
// error kWsaEMsgSize and the source closed, because the stream cannot be
// followed past a line or literal that is not read):
// - kMaxLineLength, 32 MiB: far above any real response line (an untagged
//   SEARCH listing three million message numbers is about 24 MB; FETCH
//   data of any size comes as literals), and small enough that the line,
//   its buffer and the caller's copy fit a 32-bit process.
//   "Line too long."
// - kMaxLiteralSize, 256 MiB: above the largest messages that mail
//   systems accept (Exchange Online's 150 MB cap, Gmail's 25 MB) and near
//   the largest single block a 32-bit process (2 GiB of address space,
//   shared with the host program) can still expect to allocate. A bigger
//   size is a broken or hostile server; it is never allocated.
//   "Literal size too large."
//
// Literal buffers are handed on: the allocation of a text that is no
// longer needed (a record's message when the record is cleared) may be
// offered to the source, and its next literal that fits is received into
// it instead of into fresh memory, every page of which would first have to
// be faulted in (a fifth of the time of a 30 MB message). Whoever gets the
// literal owns it as before; the source only holds the one offered
// allocation until a literal takes it or ForgetReusable drops it. Only
// commands offer (the FETCH that clears the record, and its responses for
// further messages), and every command's end drops what is left, so it
// never outlives the text it came from by more than that command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_text.h"

struct ImapClient;

namespace wfimap {

constexpr size_t kReceiveChunk = 6000;
constexpr size_t kMaxLineLength = size_t(32) << 20;
constexpr uint64_t kMaxLiteralSize = uint64_t(256) << 20;

constexpr char kLineTooLongMessage[] = "Line too long.";
constexpr char kLiteralTooLargeMessage[] = "Literal size too large.";

// The result code of a failed read, from its source's last error: 0 stays
// 0; a refused line or literal (kWsaEMsgSize) is 10, the engine's own
// "line handling failed", since no socket failed; memory running out is
// 7; any other error is the socket's own number.
uint32_t ReadFailureResult(int last_error);

// Each NUL byte becomes a space.
void SpacesForNuls(char* bytes, size_t length);

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  virtual wfbase::ByteText ReadLine(int timeout_seconds) = 0;
  virtual wfbase::ByteText ReadLiteral(uint64_t n) = 0;
  virtual int WaitReadable(int timeout_seconds) = 0;
  // Bytes held or left without a complete line (the response reader's
  // count of passes that made no progress).
  virtual bool HoldsPartialLine() = 0;

  int last_error() const { return last_error_; }
  // The result code when a read that was to wait gave no line:
  // ReadFailureResult of the last error, or 10060 when the read failed
  // without one (a time-out of 0 that found nothing).
  uint32_t NoLineResult() const;
  // Lines returned so far: tells a parser whether a read it called moved
  // on to another line.
  uint64_t lines_read() const { return lines_read_; }
  // Supplies the time-out, the log callback and the engine event handler;
  // may be null (nothing is logged, no event raised).
  ImapClient* client() const { return client_; }
  // The client's time-out in seconds, or the default without a client:
  // what the line after a literal is read with.
  int TimeoutSeconds() const;

  // Keeps `text`'s allocation for the next literal (above): the largest
  // of those offered since the last ForgetReusable. A literal takes it
  // when it needs at least half of it and no more than all of it; one
  // that does not fit frees it before its own buffer is allocated.
  void OfferReusable(wfbase::ByteText text);
  void ForgetReusable() { reusable_.reset(); }

 protected:
  explicit ByteSource(ImapClient* client) : client_(client) {}

  // Drops the held bytes and closes the stream (it cannot be followed past
  // a line or literal that is not read); `error` becomes the last error,
  // of this read and of every later one on the same connection.
  virtual void DropStream(int error) = 0;
  // The refusal of a line or literal beyond its bound: the stream is
  // dropped with kWsaEMsgSize, then the message is logged (the owner's
  // callback may take its time).
  void Refuse(const char* message);
  // The buffer for a literal of n bytes and its NUL (the offered
  // allocation when it fits, else a new one, uncleared either way), or
  // null. A size beyond the bound is refused without allocating; when
  // memory runs out the last error is kErrorNotEnoughMemory and the
  // stream is dropped too (without the buffer the literal cannot be
  // skipped either). `reused` (optional) tells whether the offered
  // allocation was taken.
  wfbase::ByteText AllocateLiteral(uint64_t n, bool* reused = nullptr);

  // Every ReadLine that returns a line calls this.
  void CountLine() { ++lines_read_; }

  int last_error_ = 0;

 private:
  ImapClient* const client_;
  uint64_t lines_read_ = 0;
  wfbase::ByteText reusable_;  // OfferReusable's allocation, or null
};

}  // namespace wfimap
