// NOOP round trips: through the engine (ImapNoop, monitor thread and
// pause handshake included) and over a raw socket that sends each NOOP and
// reads up to its tagged line, against the same server. Prints one line
// per peer: "<peer> <count> NOOPs <microseconds per NOOP> us".
//
//   imap_noop_bench HOST PORT USER PASSWORD [COUNT] [engine|raw|both]
//
// Built by bench/imap_noop.sh, natively and for Windows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "imap/imap_client.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 50;

#ifdef _WIN32
using Socket = SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
#else
using Socket = int;
void CloseSocket(Socket s) { close(s); }
#endif

// A raw IMAP session: one send per command, reads until the tagged line.
class RawSession {
 public:
  bool Open(const char* host, int port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = inet_addr(host);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
    return ReadUntil("* ");
  }
  ~RawSession() { CloseSocket(socket_); }
  bool Command(const std::string& tag, const std::string& text) {
    const std::string line = tag + " " + text + "\r\n";
    if (send(socket_, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size())) return false;
    return ReadUntil(tag + " ");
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
      int got = static_cast<int>(recv(socket_, chunk, sizeof(chunk), 0));
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  Socket socket_;
  std::string buffer_;
};

std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"";
}

double RawMicroseconds(const char* host, int port, const char* user, const char* password, int count) {
  RawSession session;
  if (!session.Open(host, port)) return -1;
  if (!session.Command("a0", "LOGIN " + Quoted(user) + " " + Quoted(password))) return -1;
  for (int i = 0; i < kWarmUp; ++i) {
    if (!session.Command("w" + std::to_string(i), "NOOP")) return -1;
  }
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (!session.Command("n" + std::to_string(i), "NOOP")) return -1;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  session.Command("z", "LOGOUT");
  return seconds * 1e6 / count;
}

double EngineMicroseconds(const char* host, int port, const char* user, const char* password, int count) {
  ImapClientConfig config{};
  ImapHandle client = ImapCreateClient(&config);
  if (client == InvalidImapHandle()) return -1;
  double result = -1;
  if (ImapConnect(client, host, port) == 0 && ImapLogin(client, user, password) == 0) {
    bool failed = false;
    for (int i = 0; i < kWarmUp && !failed; ++i) failed = ImapNoop(client) != 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count && !failed; ++i) failed = ImapNoop(client) != 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!failed) result = seconds * 1e6 / count;
    ImapLogout(client);
  }
  ImapDestroyClient(client);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD [COUNT] [engine|raw|both]\n", argv[0]);
    return 2;
  }
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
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
