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
//   wait, for whichever read comes next: the same command's, the next
//   monitor pass's or the next command's.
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

#include "base/scope_exit.h"
#include "imap/client_record.h"
#include "platform/error.h"
#include "platform/socket.h"

namespace {

using wfbase::ByteText;

// A readable socket whose receive keeps saying "would block" is broken;
// this many in a row end the read instead of spinning.
constexpr int kMaxSpuriousWakeups = 100;

// Buffers that grew past this are given back when they empty.
constexpr size_t kKeepCapacity = 64 * 1024;

// A literal is received in pieces of at most this size: one receive asked
// for all of a big literal at once costs Wine's socket layer far more per
// byte than several of a megabyte each (natively it makes no difference).
constexpr size_t kLiteralReceivePiece = size_t(1) << 20;

// The calling thread's cancel check (LineReader::SetThreadCancelCheck).
thread_local LineReader::CancelCheck t_cancel_check = nullptr;
thread_local const void* t_cancel_context = nullptr;

bool Cancelled() { return t_cancel_check != nullptr && t_cancel_check(t_cancel_context); }

}  // namespace

LineReader::LineReader(ImapSocket* socket, ImapClient* client)
    : ByteSource(client), socket_(socket), generation_(socket != nullptr ? socket->generation() : 0) {}

void LineReader::SetThreadCancelCheck(CancelCheck check, const void* context) {
  t_cancel_check = check;
  t_cancel_context = context;
}

void LineReader::FollowConnection() {
  const uint32_t current = socket_->generation();
  if (current == generation_) return;
  Clear();
  generation_ = current;
  connection_emptied_ = false;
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

size_t LineReader::FindLineEnd() {
  size_t from = std::max(scanned_, start_);
  size_t end = buffered_.find("\r\n", from);
  if (end == std::string::npos) {
    // The last byte may be the CR of a CRLF that is still on its way.
    scanned_ = buffered_.empty() ? 0 : buffered_.size() - 1;
  }
  return end;
}

bool LineReader::HoldsPartialLine() { return Held() > 0 && FindLineEnd() == std::string::npos; }

int LineReader::WaitForData(int seconds) {
  if (t_cancel_check == nullptr) return socket_->WaitReadable(seconds > 0 ? seconds : 0);
  int left = seconds;
  for (;;) {
    if (Cancelled()) return kWaitCancelled;
    int ready = socket_->WaitReadable(1);
    if (ready != 0) return ready;
    if (seconds > 0 && --left <= 0) return 0;
  }
}

bool LineReader::HoldsLineLookingAfresh() {
  FollowConnection();
  connection_emptied_ = false;
  const bool held = Held() > 0 && FindLineEnd() != std::string::npos;
  Publish();
  return held;
}

int LineReader::WaitReadable(int timeout_seconds) {
  if (socket_ == nullptr || Cancelled()) return -1;
  if (HoldsLineLookingAfresh()) return 1;
  const int ready = WaitForData(timeout_seconds);
  return ready == kWaitCancelled ? -1 : ready;
}

int LineReader::ReadableNow() {
  if (socket_ == nullptr || Cancelled()) return -1;
  return HoldsLineLookingAfresh() ? 1 : socket_->ReadableNow();
}

bool LineReader::AddReceived(const char* bytes, size_t length, uint32_t generation) {
  if (socket_ == nullptr) return false;
  wfbase::ScopeExit publish([this] { Publish(); });
  FollowConnection();
  if (length == 0 || generation != generation_) return true;  // that connection is gone
  try {
    Compact();
    buffered_.append(bytes, length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void LineReader::DropStream() {
  Clear();
  socket_->Close();
}

ByteText LineReader::ReadLine(int timeout_seconds) {
  if (Cancelled()) return ByteText();
  last_error_ = 0;
  if (socket_ == nullptr) return ByteText();
  wfbase::ScopeExit publish([this] { Publish(); });
  try {
    FollowConnection();
    size_t end;
    int spurious = 0;
    while ((end = FindLineEnd()) == std::string::npos) {
      if (Held() >= wfimap::kMaxLineLength) {
        Refuse(wfimap::kLineTooLongMessage);
        return ByteText();
      }
      if (Cancelled()) return ByteText();
      if (timeout_seconds <= 0 && connection_emptied_) {
        // The last receive took all the connection held: nothing is
        // "already here". Asked once; the next poll looks again.
        connection_emptied_ = false;
        return ByteText();
      }
      int ready = timeout_seconds > 0 ? WaitForData(timeout_seconds) : socket_->ReadableNow();
      if (ready == kWaitCancelled) return ByteText();
      if (ready <= 0) {
        last_error_ = ready < 0 ? platform::LastSocketError() : (timeout_seconds > 0 ? platform::kWsaETimedOut : 0);
        return ByteText();
      }

      Compact();
      const size_t old = buffered_.size();
      buffered_.resize(old + wfimap::kReceiveChunk + 1);
      int got = socket_->Receive(&buffered_[old], static_cast<int>(wfimap::kReceiveChunk));
      if (got < 1) {
        buffered_.resize(old);
        int error = got < 0 ? platform::LastSocketError() : 0;
        if (got < 0 && error == platform::kWsaEWouldBlock && ++spurious < kMaxSpuriousWakeups) {
          if (timeout_seconds > 0) continue;
          return ByteText();  // a poll: nothing there after all
        }
        // The connection is closed or failing; whatever part of a line is
        // buffered belongs to it and goes with it.
        last_error_ = error;
        socket_->Close();
        return ByteText();
      }
      spurious = 0;
      // A plain receive hands over all the connection holds, up to the
      // chunk; the secure channel's may hand over less (one record).
      connection_emptied_ = !socket_->SecureActive() && static_cast<size_t>(got) < wfimap::kReceiveChunk;
      wfimap::SpacesForNuls(&buffered_[old], static_cast<size_t>(got));
      buffered_.resize(old + static_cast<size_t>(got));
    }

    ByteText line = ByteText::TryCopy(buffered_.data() + start_, end - start_);
    if (!line) {
      last_error_ = platform::kErrorNotEnoughMemory;
      return ByteText();
    }
    start_ = end + 2;
    scanned_ = start_;
    if (start_ >= buffered_.size()) Clear();  // an empty rest frees the buffer
    publish.Dismiss();
    Publish();
    CountLine();
    wfimap::LogText(client(), line.get());
    return line;
  } catch (const std::bad_alloc&) {
    // The bytes already buffered stay; the connection is still usable.
    last_error_ = platform::kErrorNotEnoughMemory;
    return ByteText();
  }
}

ByteText LineReader::ReadLiteral(uint64_t n) {
  if (Cancelled()) return ByteText();
  last_error_ = 0;
  if (socket_ == nullptr) return ByteText();
  wfbase::ScopeExit publish([this] { Publish(); });
  FollowConnection();
  ByteText literal = AllocateLiteral(n);
  if (!literal) return ByteText();
  const size_t size = literal.length();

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
  // From here on the buffer is not touched again: the owner's progress
  // callbacks may hold this thread until the connection has been taken
  // over.
  publish.Dismiss();
  Publish();
  ImapClient* const owner = client();
  wfimap::RaiseEvent(owner, kImapEventLiteral, static_cast<intptr_t>(size), 0);
  int spurious = 0;
  while (have < size) {
    if (Cancelled()) return ByteText();
    size_t want = size - have;
    int ask = want > kLiteralReceivePiece ? static_cast<int>(kLiteralReceivePiece) : static_cast<int>(want);
    int got = socket_->Receive(literal.data() + have, ask);
    if (got < 1) {
      int error = got < 0 ? platform::LastSocketError() : 0;
      if (got < 0 && error == platform::kWsaEWouldBlock && ++spurious < kMaxSpuriousWakeups) {
        int ready = WaitForData(TimeoutSeconds());
        if (ready > 0) continue;
        if (ready == kWaitCancelled) return ByteText();
        error = ready < 0 ? platform::LastSocketError() : platform::kWsaETimedOut;
      }
      last_error_ = error;
      socket_->Close();
      return ByteText();
    }
    spurious = 0;
    have += static_cast<size_t>(got);
    wfimap::RaiseEvent(owner, kImapEventLiteral, static_cast<intptr_t>(size), static_cast<intptr_t>(have));
  }
  wfimap::RaiseEvent(owner, kImapEventLiteral, 0, 0);
  return literal;
}
