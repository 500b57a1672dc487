// A scripted fake IMAP server for the engine's and the platform's tests.
//
// It listens on 127.0.0.1 on an ephemeral port, accepts one connection in
// its own thread and plays a script, step by step:
//
//   wftest::FakeImapServer server;
//   server.Send("* OK ready\r\n")
//         .Expect("100 LOGIN \"u\" \"p\"")      // exact line, without CRLF
//         .SendInPieces("100 OK done\r\n", 3, 20) // 3-byte pieces, 20 ms apart
//         .Close();
//   ASSERT_TRUE(server.Start());
//   ... connect to server.port() ...
//   ASSERT_TRUE(server.WaitDone(5000));
//   EXPECT_THAT(server.mismatches(), testing::IsEmpty());
//
// Mismatches (a different line, no line in time, the client gone) are
// recorded, never asserted by the server thread; the test asserts them.
// Everything the client sent is recorded as well. After the last step the
// server keeps reading (and recording) until the client closes or the
// server is stopped; the destructor stops and joins the thread.
//
// Test code only: raw BSD sockets / Winsock, std::thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wftest {

class FakeImapServer {
 public:
  FakeImapServer();
  ~FakeImapServer();
  FakeImapServer(const FakeImapServer&) = delete;
  FakeImapServer& operator=(const FakeImapServer&) = delete;

  // Script steps, run in order. Texts are sent as they are (add "\r\n").
  FakeImapServer& Send(const std::string& text);
  // Pieces of piece_size bytes with pause_ms between them.
  FakeImapServer& SendInPieces(const std::string& text, size_t piece_size, int pause_ms);
  // The given pieces, pause_ms between them.
  FakeImapServer& SendPieces(const std::vector<std::string>& pieces, int pause_ms);
  // One byte at a time, pause_ms between bytes.
  FakeImapServer& SendBytewise(const std::string& text, int pause_ms = 1);
  // The same piece `count` times, pause_ms between them: a huge stream
  // without holding it in memory. A client that closes meanwhile ends
  // the step (recorded as a failed send).
  FakeImapServer& SendRepeated(const std::string& piece, size_t count, int pause_ms = 0);
  // Reads one line from the client (up to CRLF, without it) and compares it
  // with `line`; waits up to timeout_ms.
  FakeImapServer& Expect(const std::string& line, int timeout_ms = 5000);
  FakeImapServer& Pause(int ms);
  // For ms milliseconds nothing may arrive from the client; anything that
  // does is a mismatch (and stays for the next Expect).
  FakeImapServer& ExpectSilence(int ms);
  // Runs `action` on the server thread (a test's hook into the script, for
  // example to note that a step has been reached).
  FakeImapServer& Do(std::function<void()> action);
  // Closes the connection (the script goes on with AcceptNext, or ends).
  FakeImapServer& Close();
  // Resets the connection (a close with SO_LINGER 0: the client gets a
  // TCP reset instead of an orderly end).
  FakeImapServer& Reset();
  // Holds the connection open and silent (still recording what arrives)
  // for ms milliseconds, or (ms < 0) until the client closes or Stop().
  FakeImapServer& HoldSilent(int ms = -1);
  // Waits until the client closes its side (reads until end of stream).
  FakeImapServer& WaitForClientClose(int timeout_ms = 5000);
  // Closes the current connection and accepts the next one.
  FakeImapServer& AcceptNext(int timeout_ms = 10000);

  // Binds, listens and starts the thread. False (with the reason in
  // error()) when the socket cannot be made.
  bool Start();
  uint16_t port() const { return port_; }
  // Ends HoldSilent and the final reading, closes everything, joins.
  void Stop();
  // True when the whole script has run within timeout_ms.
  bool WaitDone(int timeout_ms);
  // True once the first `count` steps have run.
  bool WaitForSteps(size_t count, int timeout_ms);

  std::vector<std::string> mismatches() const;
  // Every byte received from the client, across connections.
  std::string received() const;
  // The received bytes split at CRLF (a last unterminated piece included).
  std::vector<std::string> received_lines() const;
  // Connections accepted so far.
  int connections() const;
  // True when the client closed the current connection (end of stream seen).
  bool client_closed() const;
  std::string error() const;

 private:
  enum class Kind { kSend, kExpect, kPause, kClose, kReset, kHold, kWaitClose, kAccept, kSilence, kDo };
  struct Step {
    Kind kind;
    std::vector<std::string> pieces;
    std::string text;
    int ms = 0;
    std::function<void()> action;
    size_t repeat = 1;  // kSend: how many times the pieces are sent
  };

  FakeImapServer& Add(Step step);
  // A step that has nothing but its kind and its time.
  FakeImapServer& Add(Kind kind, int ms);
  void Run();
  bool AcceptOne(int timeout_ms);
  void CloseConnection();
  // Reads what is there within timeout_ms into pending_; false on end of
  // stream or failure (client_closed_ set).
  bool ReadSome(int timeout_ms);
  void Mismatch(const std::string& what);
  bool Stopping() const;
  bool SendAll(const std::string& bytes);

  std::vector<Step> steps_;
  uintptr_t listener_;
  // Read by Stop() on the test's thread to unblock the server thread.
  std::atomic<uintptr_t> connection_;
  uint16_t port_ = 0;
  std::thread thread_;
  std::string pending_;  // received, not yet matched by an Expect (server thread only)

  mutable std::mutex mutex_;
  std::condition_variable progress_;
  size_t steps_done_ = 0;
  bool done_ = false;
  bool stop_ = false;
  bool client_closed_ = false;
  int connections_ = 0;
  std::string received_;
  std::vector<std::string> mismatches_;
  std::string error_;
  bool winsock_started_ = false;
};

// A loopback port with nothing listening on it (bound once, then freed).
uint16_t UnusedLoopbackPort();

}  // namespace wftest
