// MemorySource: a ByteSource over bytes already in memory, so that the
// response parsers and the response reader run without a socket or a
// thread (parser tests, the response fuzz target).
//
// The bytes are read as the connection's LineReader reads a connection
// that has delivered all of them at once and then closed:
// - ReadLine(timeout) gives the next line, ended by LF or CRLF (the
//   time-out is never needed). A line whose LF does not come within
//   kMaxLineLength + 1 bytes is refused ("Line too long.", kWsaEMsgSize).
//   With no whole line left, ReadLine(0) (take what is already there)
//   gives null with last error 0 and leaves the source as it is, as the
//   reader's poll does; a ReadLine that may wait meets the close: the
//   bytes left (a partial line) are dropped, null, last error 10057.
// - ReadLiteral(n) refuses a size beyond the bound first ("Literal size
//   too large."); n bytes that are there are the literal (every NUL a
//   space, as in bytes the reader had buffered with the line), and the
//   spaces after it are dropped. Fewer than n left: engine event 10 with
//   (n, 0), as when the reader turns to the network, then null with
//   10057 (the connection closed in the middle of the literal).
// - WaitReadable answers 1 until a read has met the end, then -1.
// Every refusal or end closes the source: later reads give null with the
// same last error.
//
// The bytes are not copied and must outlive the source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imap/byte_source.h"

namespace wfimap {

class MemorySource final : public ByteSource {
 public:
  MemorySource(const char* bytes, size_t length, ImapClient* client);

  wfbase::ByteText ReadLine(int timeout_seconds) override;
  wfbase::ByteText ReadLiteral(uint64_t n) override;
  int WaitReadable(int timeout_seconds) override;
  bool HoldsPartialLine() override;

  // For tests and the fuzz target: called with the offset of every line's
  // first byte in the bytes, before the line is returned (null: none).
  using LineObserver = void (*)(size_t offset, void* context);
  void SetLineObserver(LineObserver observer, void* context) {
    line_observer_ = observer;
    line_observer_context_ = context;
  }

  // Bytes not yet read (0 once closed).
  size_t unread() const { return closed_ ? 0 : length_ - at_; }

 private:
  void DropStream(int error) override {
    closed_ = true;
    at_ = length_;
    end_error_ = error;
    last_error_ = error;
  }

  const char* const bytes_;
  const size_t length_;
  size_t at_ = 0;  // bytes_[at_, length_) are unread
  bool closed_ = false;
  int end_error_ = 0;  // the last error of every read once closed
  LineObserver line_observer_ = nullptr;
  void* line_observer_context_ = nullptr;
};

}  // namespace wfimap
