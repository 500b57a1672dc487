// Shared by the engine benchmark drivers (imap_noop_bench.cpp,
// imap_fetch_bench.cpp), each a CMake target of its one source file
// (bench/CMakeLists.txt), natively and for Windows: hence a header only.
// The raw peers' plain sockets, IMAP quoting, the engine client and the
// start of main.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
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

namespace wfbench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A TCP socket of the raw peers, closed when it goes.
class RawSocket {
 public:
  RawSocket() = default;
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  ~RawSocket() {
    if (socket_ == kNone) return;
#ifdef _WIN32
    closesocket(socket_);
#else
    close(socket_);
#endif
  }

  // host is a dotted IPv4 address.
  bool Connect(const char* host, int port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == kNone) return false;
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = inet_addr(host);
    return connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  // One send call, as a client writes a command line: true when it took
  // all of text.
  bool Send(const std::string& text) {
    return send(socket_, text.data(), static_cast<int>(text.size()), 0) == static_cast<int>(text.size());
  }
  // What one recv call gives: the byte count, 0 or less at the end or on
  // an error.
  int Receive(char* buffer, size_t size) {
    return static_cast<int>(recv(socket_, buffer, static_cast<int>(size), 0));
  }

 private:
#ifdef _WIN32
  using Handle = SOCKET;
  static constexpr Handle kNone = INVALID_SOCKET;
#else
  using Handle = int;
  static constexpr Handle kNone = -1;
#endif
  Handle socket_ = kNone;
};

// An IMAP quoted string.
inline std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"";
}

inline std::string LoginCommand(const char* user, const char* password) {
  return "LOGIN " + Quoted(user) + " " + Quoted(password);
}

// An engine client with the default configuration, destroyed when it goes.
class EngineClient {
 public:
  EngineClient() : handle_(ImapCreateClient(&config_)) {}
  EngineClient(const EngineClient&) = delete;
  EngineClient& operator=(const EngineClient&) = delete;
  ~EngineClient() {
    if (created()) ImapDestroyClient(handle_);
  }

  bool created() const { return handle_ != InvalidImapHandle(); }
  ImapHandle get() const { return handle_; }
  bool ConnectAndLogIn(const char* host, int port, const char* user, const char* password) {
    return ImapConnect(handle_, host, port) == 0 && ImapLogin(handle_, user, password) == 0;
  }

 private:
  ImapClientConfig config_{};
  ImapHandle handle_;
};

// The socket library, started for the raw peers (Windows wants that before
// the first socket) and stopped when this goes.
class SocketLibrary {
 public:
  SocketLibrary() {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
  }
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;
  ~SocketLibrary() {
#ifdef _WIN32
    WSACleanup();
#endif
  }
};

// False, with the usage line on stderr, when argv holds fewer than
// `needed` arguments (the program's name counted).
inline bool EnoughArguments(int argc, char** argv, int needed, const char* usage) {
  if (argc >= needed) return true;
  std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
  return false;
}

}  // namespace wfbench
