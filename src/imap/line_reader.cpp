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
//   off, because the stream cannot be followed past it. The reason is kept
//   for the connection: the parser that gave up on the literal reads on,
//   and its reads must report the reset or close, not the "not a socket"
//   of a closed handle.
// - Time limits are spans (SpanTimer), each wait gets only what is left of
//   its span: a line's from its first byte, a literal's from its last
//   kLiteralProgressBytes of progress.
#include "imap/line_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "base/scope_exit.h"
#include "imap/client_record.h"
#include "imap/span_timer.h"
#include "platform/error.h"
#include "platform/socket.h"

namespace {

using wfbase::ByteText;

using wfimap::SpanTimer;

// A readable socket whose receive keeps saying "would block" is broken;
// this many in a row end the read instead of spinning.
constexpr int kMaxSpuriousWakeups = 100;

// Buffers that grew past this are given back when they empty.
constexpr size_t kKeepCapacity = 64 * 1024;

// A literal received into fresh memory goes in pieces of at most this
// size: one receive asked for all of a big literal at once costs Wine's
// socket layer far more per byte than several of a megabyte each, since
// it faults the pages in within the call. Into a buffer handed on from the
// literal before (ByteSource::OfferReusable), whose pages are all there,
// each receive may take all that is left: fewer calls, about a tenth
// faster under Wine (natively it makes little difference either way).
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
  ForgetReusable();
  generation_ = current;
  connection_emptied_ = false;
  end_error_ = 0;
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
  const size_t from = std::max(scanned_, start_);
  const void* lf = from < buffered_.size() ? std::memchr(buffered_.data() + from, '\n', buffered_.size() - from) : nullptr;
  if (lf == nullptr) {
    scanned_ = buffered_.size();
    return std::string::npos;
  }
  return static_cast<size_t>(static_cast<const char*>(lf) - buffered_.data());
}

bool LineReader::HoldsPartialLine() { return Held() > 0 && FindLineEnd() == std::string::npos; }

int LineReader::WaitForData(int64_t ms) {
  if (t_cancel_check == nullptr) return socket_->WaitReadableMs(ms);
  if (ms == 0) return Cancelled() ? kWaitCancelled : socket_->ReadableNow();
  constexpr int64_t kSliceMs = 1000;
  SpanTimer whole(ms < 0 ? 0 : ms);
  whole.Start();
  for (;;) {
    if (Cancelled()) return kWaitCancelled;
    const int64_t left = whole.WaitMs();
    const int ready = socket_->WaitReadableMs(left < 0 || left > kSliceMs ? kSliceMs : left);
    if (ready != 0) return ready;
    if (left == 0 || whole.Expired()) return 0;
  }
}

bool LineReader::HoldsLineLookingAfresh() {
  FollowConnection();
  connection_emptied_ = false;
  const bool held = Held() > 0 && FindLineEnd() != std::string::npos;
  Publish();
  return held;
}

bool LineReader::ReceiveCarriesWait(int64_t ms) const {
  return t_cancel_check == nullptr && socket_->ReceiveTimeoutCarries(ms);
}

int LineReader::ReceiveChunk() {
  Compact();
  const size_t old = buffered_.size();
  buffered_.resize(old + wfimap::kReceiveChunk + 1);
  const int got = socket_->Receive(&buffered_[old], static_cast<int>(wfimap::kReceiveChunk));
  if (got < 1) {
    buffered_.resize(old);
    return got;
  }
  // A plain receive hands over all the connection holds, up to the
  // chunk; the secure channel's may hand over less (one record).
  connection_emptied_ = !socket_->SecureActive() && static_cast<size_t>(got) < wfimap::kReceiveChunk;
  wfimap::SpacesForNuls(&buffered_[old], static_cast<size_t>(got));
  buffered_.resize(old + static_cast<size_t>(got));
  return got;
}

int LineReader::WaitReadable(int timeout_seconds) {
  if (socket_ == nullptr || Cancelled()) return -1;
  if (HoldsLineLookingAfresh()) return 1;
  const int64_t ms = timeout_seconds > 0 ? static_cast<int64_t>(timeout_seconds) * 1000 : -1;
  if (ReceiveCarriesWait(ms)) {
    // The wait is the receive: what it brings is held for the next read.
    const int before = platform::LastSocketError();
    int got;
    try {
      got = ReceiveChunk();
    } catch (const std::bad_alloc&) {
      got = -2;  // no room to receive into: wait instead
    }
    Publish();
    if (got > 0) return 1;
    const int error = got == -1 ? platform::LastSocketError() : 0;
    if (got == -1 && error == platform::kWsaETimedOut) {
      platform::SetLastSocketError(before);  // as a wait's time-out leaves it
      return 0;
    }
    if (got == 0 || (got == -1 && error != platform::kWsaEWouldBlock)) {
      // The end of the stream is something a read finds: it reports it.
      EndConnection(error);
      return 1;
    }
  }
  const int ready = WaitForData(ms);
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

void LineReader::DropStream(int error) {
  Clear();
  ForgetReusable();
  socket_->Close();
  // The closed connection is still this reader's to report on.
  generation_ = socket_->generation();
  end_error_ = error;
  last_error_ = error;
}

void LineReader::EndConnection(int error) {
  DropStream(error != 0 ? error : platform::kWsaENotConn);
}

bool LineReader::Ended() {
  if (end_error_ == 0) return false;
  last_error_ = end_error_;
  return true;
}

ByteText LineReader::ReadLine(int timeout_seconds) {
  if (Cancelled()) return ByteText();
  last_error_ = 0;
  if (socket_ == nullptr) return ByteText();
  wfbase::ScopeExit publish([this] { Publish(); });
  try {
    FollowConnection();
    if (Ended()) return ByteText();
    const bool timed = timeout_seconds > 0;
    // The line's span; a line begun before this read counts from here.
    SpanTimer line_time(wfimap::SpanMsFromSeconds(timeout_seconds));
    if (Held() > 0) line_time.Start();
    size_t end;
    int spurious = 0;
    while ((end = FindLineEnd()) == std::string::npos) {
      if (Held() >= wfimap::kMaxLineLength) {
        Refuse(wfimap::kLineTooLongMessage);
        return ByteText();
      }
      if (Cancelled()) return ByteText();
      if (!timed && connection_emptied_) {
        // The last receive took all the connection held: nothing is
        // "already here". Asked once; the next poll looks again.
        connection_emptied_ = false;
        return ByteText();
      }
      if (line_time.Expired()) {
        last_error_ = platform::kWsaETimedOut;
        return ByteText();
      }
      // The line's first receive needs no wait before it when the
      // socket's own receive time-out is the line's: the receive waits
      // just as long. Once the line has begun, each receive gets only what
      // is left of its span, so those are waited for.
      const bool receive_waits = timed && !line_time.started() && ReceiveCarriesWait(line_time.WaitMs());
      if (!receive_waits) {
        int ready = timed ? WaitForData(line_time.WaitMs()) : socket_->ReadableNow();
        if (ready == kWaitCancelled) return ByteText();
        if (ready <= 0) {
          last_error_ = ready < 0 ? platform::LastSocketError() : (timed ? platform::kWsaETimedOut : 0);
          return ByteText();
        }
      }

      int got = ReceiveChunk();
      if (got < 1) {
        int error = got < 0 ? platform::LastSocketError() : 0;
        if (receive_waits && got < 0 && error == platform::kWsaETimedOut) {
          // Nothing within the time-out, as after a wait: the connection
          // stays.
          last_error_ = platform::kWsaETimedOut;
          return ByteText();
        }
        if (got < 0 && error == platform::kWsaEWouldBlock && ++spurious < kMaxSpuriousWakeups) {
          if (timed) continue;
          return ByteText();  // a poll: nothing there after all
        }
        // The connection is closed or failing; whatever part of a line is
        // buffered belongs to it and goes with it.
        EndConnection(error);
        return ByteText();
      }
      spurious = 0;
      line_time.Start();
    }

    // A CR right before the LF is part of the line end.
    const size_t length = (end > start_ && buffered_[end - 1] == '\r' ? end - 1 : end) - start_;
    ByteText line = ByteText::TryCopy(buffered_.data() + start_, length);
    if (!line) {
      last_error_ = platform::kErrorNotEnoughMemory;
      return ByteText();
    }
    start_ = end + 1;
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
  if (Ended()) return ByteText();
  bool reused = false;
  ByteText literal = AllocateLiteral(n, &reused);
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
  // The span within which the next kLiteralProgressBytes must arrive. It
  // is checked before every receive: a trickle brings its bytes promptly,
  // so it is given up as soon as the span runs out. A server that falls
  // silent instead holds a blocking receive for the socket's own receive
  // time-out (the client's time-out at connect) at most; a readiness test
  // before every receive would bound that by the span too, but costs each
  // receive a server round trip under Wine, about half the literal's
  // throughput there.
  SpanTimer progress(wfimap::SpanMsFromSeconds(TimeoutSeconds()));
  progress.Start();
  size_t progress_mark = have;
  int spurious = 0;
  while (have < size) {
    if (Cancelled()) return ByteText();
    if (progress.Expired()) {
      EndConnection(platform::kWsaETimedOut);
      return ByteText();
    }
    size_t want = size - have;
    const size_t piece = reused ? want : kLiteralReceivePiece;
    int ask = want > piece ? static_cast<int>(piece) : static_cast<int>(want);
    int got = socket_->Receive(literal.data() + have, ask);
    if (got < 1) {
      int error = got < 0 ? platform::LastSocketError() : 0;
      if (got < 0 && error == platform::kWsaEWouldBlock && ++spurious < kMaxSpuriousWakeups) {
        int ready = WaitForData(progress.WaitMs());
        if (ready > 0) continue;
        if (ready == kWaitCancelled) return ByteText();
        error = ready < 0 ? platform::LastSocketError() : platform::kWsaETimedOut;
      }
      EndConnection(error);
      return ByteText();
    }
    spurious = 0;
    have += static_cast<size_t>(got);
    if (have - progress_mark >= kLiteralProgressBytes) {
      progress_mark = have;
      progress.Restart();
    }
    wfimap::RaiseEvent(owner, kImapEventLiteral, static_cast<intptr_t>(size), static_cast<intptr_t>(have));
  }
  wfimap::RaiseEvent(owner, kImapEventLiteral, 0, 0);
  return literal;
}
