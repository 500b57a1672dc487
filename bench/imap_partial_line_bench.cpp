// The CPU cost of one long line that arrives slowly, read by the monitor
// between commands and read by a command, the same bytes in the same
// pieces at the same pace. A forked peer plays the server (so its own
// sending is not counted), the engine client runs in this process, and
// the figure is this process's CPU time (user + system, all threads) from
// before the first piece until the line has been handled:
//   monitor  the line ("* OK " and filler) comes unasked; done when its
//            untagged-OK event reaches the status callback
//   command  the same line answers a NOOP, then "100 OK"; done when
//            ImapNoop returns
// Prints one line per case:
//   "<case> <bytes> bytes in <pieces> pieces: <cpu> s CPU, <wall> s wall"
//
//   imap_partial_line_bench [MEGABYTES [PIECE_BYTES [PAUSE_MS]]]
//
// Defaults 12 MB, 6,000-byte pieces, 5 ms apart. POSIX only; built and
// run by bench/imap_partial_line.sh.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "imap/imap_client.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Shape {
  size_t line_bytes;
  size_t piece_bytes;
  int pause_ms;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void SleepMs(int ms) {
  timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

bool SendAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

// "* OK " and filler, without the CRLF.
std::string LongLine(size_t bytes) {
  std::string line = "* OK ";
  line.reserve(bytes);
  while (line.size() < bytes) line.push_back(static_cast<char>('a' + line.size() % 26));
  return line;
}

void SendPaced(int fd, const std::string& text, const Shape& shape) {
  for (size_t at = 0; at < text.size(); at += shape.piece_bytes) {
    const size_t piece = std::min(shape.piece_bytes, text.size() - at);
    if (!SendAll(fd, text.data() + at, piece)) return;
    SleepMs(shape.pause_ms);
  }
}

// Waits for the client's NOOP line (tag 100).
bool ReadNoop(int fd) {
  std::string got;
  char buffer[256];
  while (got.find("100 NOOP\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    got.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// The peer: greeting, a pause, the unasked line; then the same line as
// the NOOP's answer; then it waits for the client to go.
void PlayServer(int listener, const Shape& shape) {
  const int fd = accept(listener, nullptr, nullptr);
  if (fd < 0) _exit(1);
  const std::string line = LongLine(shape.line_bytes);
  SendAll(fd, "* OK ready\r\n", 12);
  SleepMs(300);  // the client takes its first CPU reading
  SendPaced(fd, line, shape);
  SendAll(fd, "\r\n", 2);
  if (!ReadNoop(fd)) _exit(1);
  SendPaced(fd, line, shape);
  SendAll(fd, "\r\n100 OK done\r\n", 15);
  char byte;
  while (recv(fd, &byte, 1, 0) > 0) {
  }
  close(fd);
  _exit(0);
}

// Set by the monitor's untagged-OK event of the long line; the main
// thread sleeps on it without waking (its own CPU is counted too).
std::mutex g_mutex;
std::condition_variable g_seen_changed;
bool g_line_seen = false;

int OnStatus(int event, intptr_t value1, intptr_t, intptr_t) {
  const char* text = reinterpret_cast<const char*>(value1);
  if (event == kImapEventUntaggedOk && text != nullptr && std::strlen(text) > 1000) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_line_seen = true;
    g_seen_changed.notify_all();
  }
  return 0;
}

void Report(const char* name, const Shape& shape, double cpu, Clock::time_point start) {
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const size_t pieces = (shape.line_bytes + shape.piece_bytes - 1) / shape.piece_bytes;
  std::printf("%-8s %zu bytes in %zu pieces: %.2f s CPU, %.2f s wall\n", name, shape.line_bytes, pieces, cpu, wall);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Shape shape{size_t(12) << 20, 6000, 5};
  if (argc > 1) shape.line_bytes = static_cast<size_t>(std::atof(argv[1]) * (1 << 20));
  if (argc > 2) shape.piece_bytes = static_cast<size_t>(std::atol(argv[2]));
  if (argc > 3) shape.pause_ms = std::atoi(argv[3]);
  if (shape.piece_bytes == 0 || shape.line_bytes < 2000) return 2;

  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listener");
    return 1;
  }
  // The peer is forked before the client makes any thread.
  const pid_t peer = fork();
  if (peer == 0) PlayServer(listener, shape);
  close(listener);

  ImapClientConfig config{};
  ImapHandle client = ImapCreateClient(&config);
  ImapSetStatusCallback(client, &OnStatus, 0);
  ImapSetTimeout(client, 60);
  if (ImapConnect(client, "127.0.0.1", ntohs(address.sin_port)) != 0) {
    std::fprintf(stderr, "connect failed\n");
    return 1;
  }

  Clock::time_point start = Clock::now();
  double cpu = CpuSeconds();
  {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_seen_changed.wait(lock, [] { return g_line_seen; });
  }
  Report("monitor", shape, CpuSeconds() - cpu, start);

  start = Clock::now();
  cpu = CpuSeconds();
  const uint32_t result = ImapNoop(client);
  Report("command", shape, CpuSeconds() - cpu, start);

  ImapDestroyClient(client);
  int status = 0;
  waitpid(peer, &status, 0);
  return result == 0 ? 0 : 1;
}
