// MemorySource (see memory_source.h).
#include "imap/memory_source.h"

#include <cstring>
#include <string_view>

#include "imap/client_record.h"
#include "platform/error.h"

namespace wfimap {

using wfbase::ByteText;

namespace {

// Index of the first CRLF in bytes[0, length), or length when none.
size_t FindCrlf(const char* bytes, size_t length) {
  const size_t at = std::string_view(bytes, length).find("\r\n");
  return at == std::string_view::npos ? length : at;
}

}  // namespace

MemorySource::MemorySource(const char* bytes, size_t length, ImapClient* client)
    : ByteSource(client), bytes_(bytes), length_(bytes != nullptr ? length : 0) {}

ByteText MemorySource::ReadLine(int) {
  last_error_ = 0;
  if (closed_) return ByteText();
  const size_t left = length_ - at_;
  // A CRLF that starts within the bound needs one byte past it.
  const size_t window = left < kMaxLineLength + 1 ? left : kMaxLineLength + 1;
  const size_t end = FindCrlf(bytes_ + at_, window);
  if (end == window) {
    if (left >= kMaxLineLength) {
      Refuse(kLineTooLongMessage);
    } else {
      DropStream();  // a partial line of a closed connection
    }
    return ByteText();
  }
  ByteText line = ByteText::TryCopy(bytes_ + at_, end);
  if (!line) {
    last_error_ = platform::kErrorNotEnoughMemory;
    return ByteText();
  }
  SpacesForNuls(line.data(), line.length());
  if (line_observer_ != nullptr) line_observer_(at_, line_observer_context_);
  at_ += end + 2;
  CountLine();
  LogText(client(), line.get());
  return line;
}

ByteText MemorySource::ReadLiteral(uint64_t n) {
  last_error_ = 0;
  ByteText literal = AllocateLiteral(n);
  if (!literal) return ByteText();
  const size_t size = literal.length();
  if (unread() < size) {
    // The rest would have to come from the network, which has closed.
    RaiseEvent(client(), kImapEventLiteral, static_cast<intptr_t>(size), 0);
    DropStream();
    return ByteText();
  }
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
  return left > 0 && FindCrlf(bytes_ + at_, left) == left;
}

}  // namespace wfimap
