// The scripted fake IMAP server (see fake_imap_server.h).
#include "support/fake_imap_server.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace wftest {

namespace {

#ifdef _WIN32
using NativeSocket = SOCKET;
const NativeSocket kNoSocket = INVALID_SOCKET;
void CloseNative(NativeSocket s) { closesocket(s); }
int LastNetError() { return WSAGetLastError(); }
#else
using NativeSocket = int;
const NativeSocket kNoSocket = -1;
void CloseNative(NativeSocket s) { close(s); }
int LastNetError() { return errno; }
#endif

// uintptr_t holds a SOCKET or an int descriptor alike. On POSIX, -1 becomes the all-ones value and
// casts back to -1, so kNone works as the empty mark.
NativeSocket Native(uintptr_t s) { return static_cast<NativeSocket>(s); }
uintptr_t Stored(NativeSocket s) { return static_cast<uintptr_t>(s); }
const uintptr_t kNone = Stored(kNoSocket);

enum class Readiness { kReadable, kWritable };

// 1 ready, 0 not within ms, -1 failure.
int WaitReady(NativeSocket s, Readiness wanted, int ms) {
#ifdef _WIN32
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  fd_set* readable = wanted == Readiness::kReadable ? &set : nullptr;
  fd_set* writable = wanted == Readiness::kWritable ? &set : nullptr;
  int rc = select(0, readable, writable, nullptr, &tv);
  return rc == SOCKET_ERROR ? -1 : (rc > 0 ? 1 : 0);
#else
  struct pollfd entry;
  entry.fd = s;
  entry.events = wanted == Readiness::kReadable ? POLLIN : POLLOUT;
  entry.revents = 0;
  // A signal can interrupt poll() before the time is up. The wait then starts again with the full
  // ms, so it may last longer than asked.
  for (;;) {
    int rc = poll(&entry, 1, ms);
    if (rc >= 0) return rc > 0 ? 1 : 0;
    if (errno != EINTR) return -1;
  }
#endif
}

// A new TCP socket bound to 127.0.0.1 on a port the system picks, and
// listening with the given backlog unless it is 0; *port is that port.
// kNoSocket on failure, with what failed in *failure.
NativeSocket BindLoopback(int backlog, uint16_t* port, std::string* failure) {
  NativeSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSocket) {
    *failure = "socket failed: " + std::to_string(LastNetError());
    return kNoSocket;
  }
  sockaddr_in address;
  std::memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With backlog 0 the short circuit skips listen(): the port is taken, but a connection to it is
  // refused.
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      (backlog > 0 && listen(s, backlog) != 0)) {
    *failure = "bind/listen failed: " + std::to_string(LastNetError());
    CloseNative(s);
    return kNoSocket;
  }
  socklen_t length = sizeof(address);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *failure = "getsockname failed: " + std::to_string(LastNetError());
    CloseNative(s);
    return kNoSocket;
  }
  *port = ntohs(address.sin_port);
  return s;
}

// The server thread must never block in a call Stop() cannot end: under
// Wine a receive may block after select() called the socket readable (the
// client reset the connection), and a send to a client that stopped
// reading may not return. So the connection is non-blocking, and a
// would-block means "nothing yet" (receive) or "wait for room" (send).
void SetNonBlocking(NativeSocket s) {
#ifdef _WIN32
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
#else
  int flags = fcntl(s, F_GETFL, 0);
  if (flags >= 0) fcntl(s, F_SETFL, flags | O_NONBLOCK);
#endif
}

bool LastCallWouldBlock() {
#ifdef _WIN32
  return WSAGetLastError() == WSAEWOULDBLOCK;
#else
  return errno == EAGAIN || errno == EWOULDBLOCK;
#endif
}

// Makes protocol bytes readable in a mismatch message: byte 0xC3 shows as \xc3. The unsigned loop
// variable keeps bytes from 128 up positive, so they print as two hex digits.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
    if (out.size() > 200) {
      out += "...";
      break;
    }
  }
  return out;
}

using Clock = std::chrono::steady_clock;

}  // namespace

FakeImapServer::FakeImapServer() : listener_(kNone), connection_(kNone) {}

FakeImapServer::~FakeImapServer() {
  Stop();
#ifdef _WIN32
  if (winsock_started_) WSACleanup();
#endif
}

// The server thread reads steps_ without the mutex, so the script has to be complete before
// Start().
FakeImapServer& FakeImapServer::Add(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

FakeImapServer& FakeImapServer::Add(Kind kind, int ms) { return Add(Step{kind, {}, {}, ms, {}}); }

FakeImapServer& FakeImapServer::Send(const std::string& text) {
  Step step{Kind::kSend, {text}, {}, 0, {}};
  return Add(step);
}

FakeImapServer& FakeImapServer::SendInPieces(const std::string& text, size_t piece_size, int pause_ms) {
  Step step{Kind::kSend, {}, {}, pause_ms, {}};
  // A size of 0 would keep the loop below at the same offset for ever. Ten bytes in pieces of 4
  // become 4, 4 and 2; an empty text yields no pieces, and the step then sends nothing.
  if (piece_size == 0) piece_size = 1;
  for (size_t at = 0; at < text.size(); at += piece_size) step.pieces.push_back(text.substr(at, piece_size));
  return Add(step);
}

FakeImapServer& FakeImapServer::SendPieces(const std::vector<std::string>& pieces, int pause_ms) {
  Step step{Kind::kSend, pieces, {}, pause_ms, {}};
  return Add(step);
}

FakeImapServer& FakeImapServer::SendBytewise(const std::string& text, int pause_ms) {
  return SendInPieces(text, 1, pause_ms);
}

FakeImapServer& FakeImapServer::SendRepeated(const std::string& piece, size_t count, int pause_ms) {
  Step step{Kind::kSend, {piece}, {}, pause_ms, {}};
  step.repeat = count;
  return Add(step);
}

FakeImapServer& FakeImapServer::Expect(const std::string& line, int timeout_ms) {
  Step step{Kind::kExpect, {}, line, timeout_ms, {}};
  return Add(step);
}

FakeImapServer& FakeImapServer::Pause(int ms) { return Add(Kind::kPause, ms); }

FakeImapServer& FakeImapServer::ExpectSilence(int ms) { return Add(Kind::kSilence, ms); }

FakeImapServer& FakeImapServer::Do(std::function<void()> action) {
  Step step{Kind::kDo, {}, {}, 0, {}};
  step.action = std::move(action);
  return Add(step);
}

FakeImapServer& FakeImapServer::Close() { return Add(Kind::kClose, 0); }

FakeImapServer& FakeImapServer::Reset() { return Add(Kind::kReset, 0); }

FakeImapServer& FakeImapServer::HoldSilent(int ms) { return Add(Kind::kHold, ms); }

FakeImapServer& FakeImapServer::WaitForClientClose(int timeout_ms) { return Add(Kind::kWaitClose, timeout_ms); }

FakeImapServer& FakeImapServer::AcceptNext(int timeout_ms) { return Add(Kind::kAccept, timeout_ms); }

bool FakeImapServer::Start() {
#ifdef _WIN32
  if (!winsock_started_) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
      error_ = "WSAStartup failed";
      return false;
    }
    winsock_started_ = true;
  }
#endif
  // The socket listens before the thread exists, so a client may connect as soon as Start()
  // returns: the system queues it until AcceptOne() takes it. The same queue holds a second client
  // that connects ahead of an AcceptNext step.
  NativeSocket s = BindLoopback(4, &port_, &error_);
  if (s == kNoSocket) return false;
  listener_ = Stored(s);
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Can be called again, and without Start(): each part checks whether there is something to end.
// The order matters: the flag first, so that woken loops see it, then the shutdown, then the join,
// and the listener last because AcceptOne() may still be polling it.
void FakeImapServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  progress_.notify_all();
  // A send or receive the script is blocked in ends at once; the socket
  // itself is closed only after the thread is gone.
  const uintptr_t connection = connection_.load();
  if (connection != kNone) {
#ifdef _WIN32
    shutdown(Native(connection), SD_BOTH);
#else
    shutdown(Native(connection), SHUT_RDWR);
#endif
  }
  if (thread_.joinable()) thread_.join();
  CloseConnection();
  if (listener_ != kNone) {
    CloseNative(Native(listener_));
    listener_ = kNone;
  }
}

// Takes the mutex, which is not recursive, so it must not be called with mutex_ held. The sleep in
// Run() reads stop_ directly for that reason.
bool FakeImapServer::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

// True says the script ended, not that it went well: a failed step, or a client that did not come,
// is put into mismatches() and done_ is set all the same.
bool FakeImapServer::WaitDone(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return progress_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return done_; });
}

// Also wakes when the script ends, so asking for 5 steps of a 3-step script returns false soon
// after the third instead of using up the timeout.
bool FakeImapServer::WaitForSteps(size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return progress_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [this, count] { return steps_done_ >= count || done_; }) &&
         steps_done_ >= count;
}

std::vector<std::string> FakeImapServer::mismatches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mismatches_;
}

std::string FakeImapServer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// Splits a copy, so the mutex is not held meanwhile. A final CRLF adds no empty entry, but an
// empty line in between is kept. An unterminated end of one connection runs into the start of the
// next.
std::vector<std::string> FakeImapServer::received_lines() const {
  std::string all = received();
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(all.substr(at));
      break;
    }
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

int FakeImapServer::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

bool FakeImapServer::client_closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return client_closed_;
}

std::string FakeImapServer::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void FakeImapServer::Mismatch(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  mismatches_.push_back(what);
}

// Waits in 20 ms slices so that Stop() is noticed soon. The socket is polled before the deadline
// is tested, so even a timeout of 0 gives a client one slice to arrive.
bool FakeImapServer::AcceptOne(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!Stopping()) {
    int ready = WaitReady(Native(listener_), Readiness::kReadable, 20);
    if (ready < 0) return false;
    if (ready > 0) {
      NativeSocket s = accept(Native(listener_), nullptr, nullptr);
      if (s == kNoSocket) return false;
      int one = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
      SetNonBlocking(s);
      connection_ = Stored(s);
      // Bytes left over from the connection before must not match an Expect on this one. received_
      // keeps them.
      pending_.clear();
      std::lock_guard<std::mutex> lock(mutex_);
      ++connections_;
      client_closed_ = false;
      return true;
    }
    if (Clock::now() >= deadline) return false;
  }
  return false;
}

void FakeImapServer::CloseConnection() {
  if (connection_ != kNone) {
    CloseNative(Native(connection_));
    connection_ = kNone;
  }
}

// True means the connection is still usable, not that data came: callers loop on it with a short
// timeout and look at pending_ themselves. After the server has closed the connection it returns
// false without setting client_closed_.
bool FakeImapServer::ReadSome(int timeout_ms) {
  if (connection_ == kNone) return false;
  int ready = WaitReady(Native(connection_), Readiness::kReadable, timeout_ms);
  if (ready == 0) return true;
  char buffer[4096];
  int got = ready < 0 ? -1 : static_cast<int>(recv(Native(connection_), buffer, sizeof(buffer), 0));
  if (got < 0 && LastCallWouldBlock()) return true;  // readable after all: nothing yet
  if (got <= 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    client_closed_ = true;
    return false;
  }
  // pending_ belongs to the server thread and needs no lock, but received_ is read by the test's
  // thread.
  pending_.append(buffer, static_cast<size_t>(got));
  std::lock_guard<std::mutex> lock(mutex_);
  received_.append(buffer, static_cast<size_t>(got));
  return true;
}

bool FakeImapServer::SendAll(const std::string& bytes) {
  // A client that stops reading must not hold the script in a send for
  // ever: 10 s without any progress is a failed send.
  constexpr auto kNoProgressLimit = std::chrono::seconds(10);
  // Restarted after each successful send, so a client that reads slowly may take longer than the
  // limit in total.
  Clock::time_point progress = Clock::now();
  size_t at = 0;
  while (at < bytes.size()) {
    if (connection_ == kNone || Stopping()) return false;
#ifdef _WIN32
    int sent = send(Native(connection_), bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
#else
    // MSG_NOSIGNAL turns a send to a closed peer into an error return; SIGPIPE would by default
    // end the test process.
    int sent = static_cast<int>(send(Native(connection_), bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL));
#endif
    if (sent < 0 && LastCallWouldBlock()) {
      if (Clock::now() - progress > kNoProgressLimit) return false;
      if (WaitReady(Native(connection_), Readiness::kWritable, 20) < 0) return false;
      continue;
    }
    if (sent <= 0) return false;
    at += static_cast<size_t>(sent);
    progress = Clock::now();
  }
  return true;
}

// Plays the script on the server thread. A step that fails is recorded and the next one still
// runs, so one early failure can bring further mismatches after it.
void FakeImapServer::Run() {
  // Sleeps that Stop() cuts short.
  auto sleep_ms = [this](int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
  };

  if (!AcceptOne(10000)) {
    if (!Stopping()) Mismatch("no client connected");
  } else {
    for (size_t i = 0; i < steps_.size() && !Stopping(); ++i) {
      const Step& step = steps_[i];
      switch (step.kind) {
        case Kind::kSend: {
          // Counts pieces over all repeats: 2 pieces repeated 3 times make 6 sends, with n % 2
          // picking the piece. No pieces make a total of 0, so the modulo is not reached.
          const size_t total = step.pieces.size() * step.repeat;
          for (size_t n = 0; n < total && !Stopping(); ++n) {
            if (!SendAll(step.pieces[n % step.pieces.size()])) {
              Mismatch("send failed in step " + std::to_string(i));
              break;
            }
            if (n + 1 < total && step.ms > 0) sleep_ms(step.ms);
          }
          break;
        }
        case Kind::kExpect: {
          const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(step.ms);
          for (;;) {
            // Looks in pending_ before reading, because one receive can bring several lines: when
            // A and B arrive together, the Expect after A finds B without touching the socket.
            size_t end = pending_.find("\r\n");
            if (end != std::string::npos) {
              std::string line = pending_.substr(0, end);
              // The line is removed even when it is wrong, so the next Expect compares with the
              // line after it. A timeout leaves the partial line in place.
              pending_.erase(0, end + 2);
              if (line != step.text) {
                Mismatch("expected \"" + Printable(step.text) + "\", got \"" + Printable(line) + "\"");
              }
              break;
            }
            if (Stopping()) break;
            if (Clock::now() >= deadline) {
              Mismatch("expected \"" + Printable(step.text) + "\", timed out with \"" + Printable(pending_) +
                       "\"");
              break;
            }
            if (!ReadSome(20)) {
              Mismatch("expected \"" + Printable(step.text) + "\", the client closed after \"" +
                       Printable(pending_) + "\"");
              break;
            }
          }
          break;
        }
        case Kind::kPause:
          sleep_ms(step.ms);
          break;
        case Kind::kSilence: {
          const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(step.ms);
          // Bytes already in pending_ do not count: with 5 waiting and 7 more arriving, just those
          // 7 are reported. Data that sat unread in the system's buffer does count. A client that
          // closes ends the step without a mismatch.
          const size_t before = pending_.size();
          while (!Stopping() && Clock::now() < deadline && pending_.size() == before) {
            if (!ReadSome(10)) break;
          }
          if (pending_.size() != before) {
            Mismatch("expected silence in step " + std::to_string(i) + ", got \"" +
                     Printable(pending_.substr(before)) + "\"");
          }
          break;
        }
        case Kind::kDo:
          if (step.action) step.action();
          break;
        case Kind::kClose:
          CloseConnection();
          break;
        case Kind::kReset:
          if (connection_ != kNone) {
            // Linger on with time 0 makes the close drop unsent data and send a reset; it must be
            // set before the socket is closed.
            linger hard;
            hard.l_onoff = 1;
            hard.l_linger = 0;
            setsockopt(Native(connection_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
                       sizeof(hard));
          }
          CloseConnection();
          break;
        case Kind::kHold: {
          // A negative ms becomes the latest possible time, so the wait ends with the client or
          // with Stop().
          const Clock::time_point deadline =
              step.ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(step.ms);
          while (!Stopping() && Clock::now() < deadline && ReadSome(20)) {
          }
          break;
        }
        case Kind::kWaitClose: {
          const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(step.ms);
          bool closed = false;
          while (!Stopping() && Clock::now() < deadline) {
            if (!ReadSome(20)) {
              closed = true;
              break;
            }
          }
          if (!closed && !Stopping()) Mismatch("the client did not close in step " + std::to_string(i));
          break;
        }
        case Kind::kAccept:
          CloseConnection();
          // Without a new client connection_ stays kNone, so later sends of any bytes fail and a
          // later Expect can read nothing new.
          if (!AcceptOne(step.ms) && !Stopping()) Mismatch("no further client connected");
          break;
      }
      // Counted whatever the outcome, so WaitForSteps() tells that a step is over, not that it
      // matched.
      std::lock_guard<std::mutex> lock(mutex_);
      ++steps_done_;
      progress_.notify_all();
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  progress_.notify_all();
  // Keep the connection (and record what arrives) until the client closes.
  while (!Stopping() && ReadSome(20)) {
  }
  CloseConnection();
}

uint16_t UnusedLoopbackPort() {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
  uint16_t port = 0;
  std::string failure;
  // Bound without listening, so no client can be queued on it. On failure port keeps its 0, which
  // the caller gets as the result.
  NativeSocket s = BindLoopback(0, &port, &failure);
  if (s != kNoSocket) CloseNative(s);
#ifdef _WIN32
  WSACleanup();
#endif
  return port;
}

}  // namespace wftest
