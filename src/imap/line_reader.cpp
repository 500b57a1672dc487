// LineReader.
//
// Where this reader goes beyond a plain line reader, and why:
// - ReadLine receives with one plain Receive per wait instead of
//   ReceiveLine: ReceiveLine keeps receiving until it sees a CRLF, so on a
//   blocking socket a partial line would hold it for the socket's whole
//   receive time-out whatever ReadLine's own time-out (also ReadLine(0),
//   which must only take what is there), and a line-wise receive easily
//   misses a CRLF split between two chunks. Each wait is still
//   WaitReadable(time-out), or for ReadLine(0) a test without any wait.
// - Bytes of a line that has not ended stay in the reader after a failed
//   wait, and go back to the socket when the reader is destroyed.
// - A would-block (10035, the monitor keeps the socket non-blocking) is not
//   a failure: ReadLine waits again, ReadLiteral waits for the rest within
//   the client's time-out instead of giving up on a literal whose bytes
//   simply have not arrived yet.
// - A receive that finds the connection closed or failing closes the
//   socket (as ImapSocket::ReceiveLine does); so does a literal that breaks
//   off, because the stream cannot be followed past it.
#include "imap/line_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "imap/client_record.h"
#include "platform/error.h"
#include "platform/socket.h"

namespace wfimap {

bool ParseLiteralSize(const char* digits, size_t length, uint64_t& size_out) {
  if (digits == nullptr || length == 0) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    unsigned digit = static_cast<unsigned>(digits[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      value = UINT64_MAX;
    } else {
      value = value * 10 + digit;
    }
  }
  size_out = value;
  return true;
}

}  // namespace wfimap

namespace {

using wfimap::OwnedText;

// A readable socket whose receive keeps saying "would block" is broken;
// this many in a row end the read instead of spinning.
constexpr int kMaxSpuriousWakeups = 100;

// Buffers that grew past this are given back when they empty.
constexpr size_t kKeepCapacity = 64 * 1024;

// A literal is received in pieces of at most this size: one receive asked
// for all of a big literal at once costs Wine's socket layer far more per
// byte than several of a megabyte each (natively it makes no difference).
constexpr size_t kLiteralReceivePiece = size_t(1) << 20;

}  // namespace

LineReader::LineReader(ImapSocket* socket) : socket_(socket) {}

LineReader::~LineReader() {
  if (socket_ != nullptr && start_ < buffered_.size()) {
    socket_->PutBackInput(buffered_.data() + start_, buffered_.size() - start_, generation_);
  }
}

int LineReader::TimeoutSeconds() const {
  return client != nullptr ? client->timeout_seconds.load() : wfimap::kDefaultTimeoutSeconds;
}

void LineReader::Clear() {
  if (buffered_.capacity() > kKeepCapacity) {
    std::string().swap(buffered_);
  } else {
    buffered_.clear();
  }
  start_ = 0;
  scanned_ = 0;
}

void LineReader::Compact() {
  if (start_ == 0) return;
  buffered_.erase(0, start_);
  scanned_ = scanned_ > start_ ? scanned_ - start_ : 0;
  start_ = 0;
}

bool LineReader::TakeSocketInput() {
  if (socket_ == nullptr) return false;
  const uint32_t current = socket_->generation();
  if (Held() > 0 && current != generation_) Clear();  // bytes of a closed connection
  if (Held() == 0) {
    Clear();
    generation_ = current;
  }
  if (!socket_->HasInput()) return false;
  Compact();
  const size_t before = buffered_.size();
  generation_ = socket_->TakeInput(buffered_);
  return buffered_.size() > before;
}

size_t LineReader::FindLineEnd() {
  size_t from = std::max(scanned_, start_);
  size_t end = buffered_.find("\r\n", from);
  if (end == std::string::npos) {
    // The last byte may be the CR of a CRLF that is still on its way.
    scanned_ = buffered_.empty() ? 0 : buffered_.size() - 1;
  }
  return end;
}

bool LineReader::HoldsPartialLine() const {
  if (Held() == 0) return false;
  return buffered_.find("\r\n", start_) == std::string::npos;
}

int LineReader::WaitForData(int seconds) {
  if (cancel_check_ == nullptr) return socket_->WaitReadable(seconds > 0 ? seconds : 0);
  int left = seconds;
  for (;;) {
    if (Cancelled()) return kWaitCancelled;
    int ready = socket_->WaitReadable(1);
    if (ready != 0) return ready;
    if (seconds > 0 && --left <= 0) return 0;
  }
}

void LineReader::Refuse(const char* message) {
  wfimap::LogText(client, message);
  last_error_ = platform::kWsaEMsgSize;
  Clear();
  if (socket_ != nullptr) socket_->Close();
}

OwnedText LineReader::ReadLine(int timeout_seconds) {
  last_error_ = 0;
  if (socket_ == nullptr) return OwnedText();
  try {
    TakeSocketInput();
    size_t end;
    int spurious = 0;
    while ((end = FindLineEnd()) == std::string::npos) {
      if (Held() >= wfimap::kMaxLineLength) {
        Refuse("Line too long.");
        return OwnedText();
      }
      if (Cancelled()) {
        last_error_ = platform::kWsaEIntr;
        return OwnedText();
      }
      if (timeout_seconds <= 0 && connection_emptied_) {
        // The last receive took all the connection held: nothing is
        // "already here". Asked once; the next poll looks again.
        connection_emptied_ = false;
        return OwnedText();
      }
      int ready = timeout_seconds > 0 ? WaitForData(timeout_seconds) : socket_->ReadableNow();
      if (ready == kWaitCancelled) {
        last_error_ = platform::kWsaEIntr;
        return OwnedText();
      }
      if (ready <= 0) {
        last_error_ = ready < 0 ? platform::LastSocketError() : (timeout_seconds > 0 ? platform::kWsaETimedOut : 0);
        return OwnedText();
      }
      // Readiness may come from bytes another reader gave back meanwhile.
      if (TakeSocketInput()) continue;

      Compact();
      const size_t old = buffered_.size();
      if (old == 0) generation_ = socket_->generation();
      buffered_.resize(old + wfimap::kReceiveChunk + 1);
      int got = socket_->Receive(&buffered_[old], static_cast<int>(wfimap::kReceiveChunk));
      if (got < 1) {
        buffered_.resize(old);
        int error = got < 0 ? platform::LastSocketError() : 0;
        if (got < 0 && error == platform::kWsaEWouldBlock && ++spurious < kMaxSpuriousWakeups) {
          if (timeout_seconds > 0) continue;
          return OwnedText();  // a poll: nothing there after all
        }
        // The connection is closed or failing; whatever part of a line is
        // buffered belongs to it and goes with it.
        last_error_ = error;
        socket_->Close();
        return OwnedText();
      }
      spurious = 0;
      // A plain receive hands over all the connection holds, up to the
      // chunk; the secure channel's may hand over less (one record).
      connection_emptied_ = !socket_->SecureActive() && static_cast<size_t>(got) < wfimap::kReceiveChunk;
      // Each NUL byte received becomes a space.
      char* fresh = &buffered_[old];
      for (int i = 0; i < got; ++i) {
        if (fresh[i] == '\0') fresh[i] = ' ';
      }
      buffered_.resize(old + static_cast<size_t>(got));
    }

    OwnedText line = OwnedText::Copy(buffered_.data() + start_, end - start_);
    if (!line) {
      last_error_ = platform::kErrorNotEnoughMemory;
      return OwnedText();
    }
    start_ = end + 2;
    scanned_ = start_;
    if (start_ >= buffered_.size()) Clear();  // an empty rest frees the buffer
    wfimap::LogText(client, line.get());
    return line;
  } catch (const std::bad_alloc&) {
    // The bytes already buffered stay; the connection is still usable.
    last_error_ = platform::kErrorNotEnoughMemory;
    return OwnedText();
  }
}

OwnedText LineReader::ReadLiteral(uint64_t n) {
  last_error_ = 0;
  if (socket_ == nullptr) return OwnedText();
  // n + 1 bytes are allocated: refuse any n whose n + 1 overflows size_t
  // (4 GiB - 1 in the 32-bit DLL) and anything above the named bound.
  if (n > wfimap::kMaxLiteralSize || n >= static_cast<uint64_t>(SIZE_MAX)) {
    Refuse("Literal size too large.");
    return OwnedText();
  }
  const size_t size = static_cast<size_t>(n);
  try {
    TakeSocketInput();
  } catch (const std::bad_alloc&) {
  }
  OwnedText literal = OwnedText::Allocate(size);
  if (!literal) {
    // Without the buffer the literal cannot be skipped either.
    last_error_ = platform::kErrorNotEnoughMemory;
    Clear();
    socket_->Close();
    return OwnedText();
  }

  size_t have = Held();
  if (have >= size) {
    // All there already: no progress events.
    if (size > 0) std::memcpy(literal.data(), buffered_.data() + start_, size);
    start_ += size;
    while (start_ < buffered_.size() && buffered_[start_] == ' ') ++start_;
    scanned_ = std::max(scanned_, start_);
    if (start_ >= buffered_.size()) Clear();
    return literal;
  }

  if (have > 0) std::memcpy(literal.data(), buffered_.data() + start_, have);
  Clear();
  connection_emptied_ = false;  // what follows the literal may be there already
  wfimap::RaiseEvent(client, kImapEventLiteral, static_cast<intptr_t>(size), 0);
  int spurious = 0;
  while (have < size) {
    if (Cancelled()) {
      last_error_ = platform::kWsaEIntr;
      return OwnedText();
    }
    size_t want = size - have;
    int ask = want > kLiteralReceivePiece ? static_cast<int>(kLiteralReceivePiece) : static_cast<int>(want);
    int got = socket_->Receive(literal.data() + have, ask);
    if (got < 1) {
      int error = got < 0 ? platform::LastSocketError() : 0;
      if (got < 0 && error == platform::kWsaEWouldBlock && ++spurious < kMaxSpuriousWakeups) {
        int ready = WaitForData(TimeoutSeconds());
        if (ready > 0) continue;
        if (ready == kWaitCancelled) {
          last_error_ = platform::kWsaEIntr;
          return OwnedText();
        }
        error = ready < 0 ? platform::LastSocketError() : platform::kWsaETimedOut;
      }
      last_error_ = error;
      socket_->Close();
      return OwnedText();
    }
    spurious = 0;
    have += static_cast<size_t>(got);
    wfimap::RaiseEvent(client, kImapEventLiteral, static_cast<intptr_t>(size), static_cast<intptr_t>(have));
  }
  wfimap::RaiseEvent(client, kImapEventLiteral, 0, 0);
  return literal;
}
