// The rules every ByteSource shares (see byte_source.h).
#include "imap/byte_source.h"

#include <cstring>
#include <utility>

#include "imap/client_record.h"
#include "platform/error.h"

namespace wfimap {

namespace {

// n + 1 bytes are allocated for a literal: any n whose n + 1 overflows
// size_t (4 GiB - 1 in the 32-bit DLL) is refused, and anything above the
// named bound.
bool LiteralSizeAllowed(uint64_t n) { return n <= kMaxLiteralSize && n < static_cast<uint64_t>(SIZE_MAX); }

}  // namespace

void SpacesForNuls(char* bytes, size_t length) {
  // memchr finds the (rare) NULs far faster than a test of every byte.
  char* const end = bytes + length;
  for (char* p = bytes; p < end;) {
    p = static_cast<char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
    if (p == nullptr) return;
    *p++ = ' ';
  }
}

int ByteSource::TimeoutSeconds() const {
  return client_ != nullptr ? client_->timeout_seconds.load() : kDefaultTimeoutSeconds;
}

uint32_t ReadFailureResult(int last_error) {
  switch (last_error) {
    case platform::kWsaEMsgSize:
      return kImapLineFailed;
    case static_cast<int>(platform::kErrorNotEnoughMemory):
      return kImapOutOfMemory;
    default:
      return static_cast<uint32_t>(last_error);
  }
}

uint32_t ByteSource::NoLineResult() const {
  return last_error_ != 0 ? ReadFailureResult(last_error_) : static_cast<uint32_t>(platform::kWsaETimedOut);
}

void ByteSource::Refuse(const char* message) {
  DropStream(platform::kWsaEMsgSize);
  LogText(client_, message);
}

wfbase::ByteText ByteSource::AllocateLiteral(uint64_t n, bool* reused) {
  if (reused != nullptr) *reused = false;
  if (!LiteralSizeAllowed(n)) {
    Refuse(kLiteralTooLargeMessage);
    return wfbase::ByteText();
  }
  const size_t size = static_cast<size_t>(n);
  wfbase::ByteText literal;
  // At least half used: a small literal never pins a big allocation.
  if (reusable_ && size >= reusable_.length() - reusable_.length() / 2 && reusable_.ReuseAs(size)) {
    literal = std::move(reusable_);
    if (reused != nullptr) *reused = true;
  } else {
    reusable_.reset();
    literal = wfbase::ByteText::TryAllocate(size);
  }
  if (!literal) DropStream(static_cast<int>(platform::kErrorNotEnoughMemory));
  return literal;
}

void ByteSource::OfferReusable(wfbase::ByteText text) {
  if (text && text.length() > reusable_.length()) reusable_ = std::move(text);
}

}  // namespace wfimap
