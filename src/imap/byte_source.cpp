// The rules every ByteSource shares (see byte_source.h).
#include "imap/byte_source.h"

#include <cstring>

#include "imap/client_record.h"
#include "platform/error.h"

namespace wfimap {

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

void ByteSource::Refused(const char* message) {
  last_error_ = platform::kWsaEMsgSize;
  LogText(client_, message);
}

}  // namespace wfimap
