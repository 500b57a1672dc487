// MemorySource (see memory_source.h).
#include "imap/memory_source.h"

#include <cstring>

#include "imap/client_record.h"
#include "platform/error.h"

namespace wfimap {

using wfbase::ByteText;

namespace {

// Index of the first LF in bytes[0, length), or length when none.
size_t FindLf(const char* bytes, size_t length) {
  const void* at = length > 0 ? std::memchr(bytes, '\n', length) : nullptr;
  return at != nullptr ? static_cast<size_t>(static_cast<const char*>(at) - bytes) : length;
}

}  // namespace

MemorySource::MemorySource(const char* bytes, size_t length, ImapClient* client)
    : ByteSource(client), bytes_(bytes), length_(bytes != nullptr ? length : 0) {}

ByteText MemorySource::ReadLine(int timeout_seconds) {
  last_error_ = end_error_;
  if (closed_) return ByteText();
  const size_t left = length_ - at_;
  // A line of kMaxLineLength bytes still has room for its CR; its LF is
  // the byte after.
  const size_t window = left < kMaxLineLength + 1 ? left : kMaxLineLength + 1;
  const size_t lf = FindLf(bytes_ + at_, window);
  if (lf == window) {
    if (left > kMaxLineLength) {
      Refuse(kLineTooLongMessage);
    } else if (timeout_seconds > 0) {
      DropStream(platform::kWsaENotConn);  // the connection's close
    }
    return ByteText();
  }
  const size_t end = lf > 0 && bytes_[at_ + lf - 1] == '\r' ? lf - 1 : lf;
  ByteText line = ByteText::TryCopy(bytes_ + at_, end);
  if (!line) {
    last_error_ = platform::kErrorNotEnoughMemory;
    return ByteText();
  }
  SpacesForNuls(line.data(), line.length());
  if (line_observer_ != nullptr) line_observer_(at_, line_observer_context_);
  at_ += lf + 1;
  CountLine();
  LogText(client(), line.get());
  return line;
}

ByteText MemorySource::ReadLiteral(uint64_t n) {
  last_error_ = end_error_;
  if (closed_) return ByteText();
  if (n <= kMaxLiteralSize && unread() < n) {
    // The rest would have to come from the network, which has closed.
    // (The reader allocates the literal first; here that would only cost
    // the fuzz target memory.)
    RaiseEvent(client(), kImapEventLiteral, static_cast<intptr_t>(n), 0);
    DropStream(platform::kWsaENotConn);
    return ByteText();
  }
  ByteText literal = AllocateLiteral(n);
  if (!literal) return ByteText();
  const size_t size = literal.length();
  if (size > 0) std::memcpy(literal.data(), bytes_ + at_, size);
  SpacesForNuls(literal.data(), size);
  at_ += size;
  // A NUL there would have been a space in the reader's buffer.
  while (at_ < length_ && (bytes_[at_] == ' ' || bytes_[at_] == '\0')) ++at_;
  return literal;
}

int MemorySource::WaitReadable(int) { return closed_ ? -1 : 1; }

bool MemorySource::HoldsPartialLine() {
  const size_t left = unread();
  return left > 0 && FindLf(bytes_ + at_, left) == left;
}

}  // namespace wfimap
