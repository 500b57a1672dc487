// NOOP round trips: through the engine (ImapNoop, monitor thread and
// pause handshake included) and over a raw socket that sends each NOOP and
// reads up to its tagged line, against the same server. Prints one line
// per peer: "<peer> <count> NOOPs <microseconds per NOOP> us".
//
//   imap_noop_bench HOST PORT USER PASSWORD [COUNT] [engine|raw|both]
//
// A CMake target of -DWF_BENCH=ON (bench/CMakeLists.txt), natively and for
// Windows; bench/imap_noop.sh builds and runs it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imap_bench_support.h"
#include "imap/imap_client.h"

namespace {

using wfbench::Clock;
using wfbench::SecondsSince;

constexpr int kWarmUp = 50;

// A raw IMAP session: one send per command, reads until the tagged line.
class RawSession {
 public:
  bool Open(const char* host, int port) { return socket_.Connect(host, port) && ReadUntil("* "); }
  bool Command(const std::string& tag, const std::string& text) {
    return socket_.Send(tag + " " + text + "\r\n") && ReadUntil(tag + " ");
  }

 private:
  // Reads until a line that starts with `prefix`; keeps what follows it.
  bool ReadUntil(const std::string& prefix) {
    for (;;) {
      size_t start = 0;
      for (;;) {
        size_t end = buffer_.find("\r\n", start);
        if (end == std::string::npos) break;
        if (buffer_.compare(start, prefix.size(), prefix) == 0) {
          buffer_.erase(0, end + 2);
          return true;
        }
        start = end + 2;
      }
      buffer_.erase(0, start);
      char chunk[4096];
      int got = socket_.Receive(chunk, sizeof(chunk));
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  wfbench::RawSocket socket_;
  std::string buffer_;
};

double RawMicroseconds(const char* host, int port, const char* user, const char* password, int count) {
  RawSession session;
  if (!session.Open(host, port)) return -1;
  if (!session.Command("a0", wfbench::LoginCommand(user, password))) return -1;
  for (int i = 0; i < kWarmUp; ++i) {
    if (!session.Command("w" + std::to_string(i), "NOOP")) return -1;
  }
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (!session.Command("n" + std::to_string(i), "NOOP")) return -1;
  }
  const double seconds = SecondsSince(start);
  session.Command("z", "LOGOUT");
  return seconds * 1e6 / count;
}

double EngineMicroseconds(const char* host, int port, const char* user, const char* password, int count) {
  wfbench::EngineClient engine;
  if (!engine.created()) return -1;
  const ImapHandle client = engine.get();
  double result = -1;
  if (engine.ConnectAndLogIn(host, port, user, password)) {
    bool failed = false;
    for (int i = 0; i < kWarmUp && !failed; ++i) failed = ImapNoop(client) != 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count && !failed; ++i) failed = ImapNoop(client) != 0;
    const double seconds = SecondsSince(start);
    if (!failed) result = seconds * 1e6 / count;
    ImapLogout(client);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (!wfbench::EnoughArguments(argc, argv, 5, "HOST PORT USER PASSWORD [COUNT] [engine|raw|both]")) return 2;
  const wfbench::SocketLibrary sockets;
  const char* host = argv[1];
  const int port = std::atoi(argv[2]);
  const int count = argc > 5 ? std::atoi(argv[5]) : 2000;
  const std::string which = argc > 6 ? argv[6] : "both";
  int failed = 0;
  if (which == "both" || which == "raw") {
    double us = RawMicroseconds(host, port, argv[3], argv[4], count);
    if (us < 0) failed = 1;
    std::printf("raw %d NOOPs %.1f us\n", count, us);
  }
  if (which == "both" || which == "engine") {
    double us = EngineMicroseconds(host, port, argv[3], argv[4], count);
    if (us < 0) failed = 1;
    std::printf("engine %d NOOPs %.1f us\n", count, us);
  }
  return failed;
}
