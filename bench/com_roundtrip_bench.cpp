// What the COM surface adds to a request and to a notification, under
// Wine, with the peers side by side in one process:
//
//   hop         a bare thread message posted to a thread of our own, whose
//               answer is awaited with the component's pumping wait
//               (MsgWaitForMultipleObjects and a dispatch loop, a completion
//               event per request): the component's request hop with no work
//   engine      ImapNoop through the engine's handle interface, linked in
//   com-worker  IWFIMAP4::Noop through COM, run on the object's worker
//   com-direct  the same with PerformanceMode 1 (on the caller's thread)
//   send        one bare SendMessage from that thread to a window of the
//               thread that waits in the pumping wait, Wine's own cost of
//               delivering a notification: the hop whose thread sends LINES
//               messages before it answers, less the plain hop, per message
//   notify      one Status notification to a C++ sink: the NOOP through COM
//               answered with LINES untagged EXISTS and RECENT lines, less
//               the NOOP answered with none, per line
//   engine-line the engine's own part of that: the same two NOOPs through
//               the engine (with a status callback that only counts), per
//               line
//
// engine, com-worker and com-direct run against HOST:PORT (Dovecot);
// notify and engine-line against scripted fake servers in this process.
// Every peer keeps its connection for the whole run, and the peers take
// turns in blocks of calls, so a noisy moment of the machine falls on all
// of them alike. Prints one line per peer, then the derived ones:
// "<peer> <count> <microseconds> us"; a peer that cannot run prints
// "<peer> unavailable <reason>" and makes the exit code 1.
//
//   com_roundtrip_bench HOST PORT USER PASSWORD [COUNT] [LINES]
//
// A CMake target of -DWF_BENCH=ON in the Windows build (bench/CMakeLists.txt);
// bench/com_roundtrip.sh builds it, registers the DLL and runs it. The
// component is created through COM, so wfimap4.dll must be registered in
// the prefix it runs in.
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/wfimap4.h"
#include "com/com_ptr.h"
#include "com/unique_handles.h"
#include "com_apartment.h"
#include "dispatch/pumping_wait.h"
#include "event_sink.h"
#include "imap_bench_support.h"
#include "support/fake_imap_server.h"

namespace {

using wfbench::Clock;
using wfbench::SecondsSince;
using wfcom::unique_handle;

constexpr int kWarmUp = 50;
constexpr int kBlock = 100;  // calls of one peer before the next one's turn
// The component's request message for NOOP and the highest message code its
// worker takes from its queue: the hop posts and filters the same way.
constexpr UINT kNoopRequest = 1136;
constexpr UINT kLastWorkerMessage = 1174;
constexpr UINT kNotification = WM_APP + 1;
// The engine's events for EXISTS and RECENT, and the Status codes the
// component turns them into: the ones the fake server's lines raise.
constexpr int kExistsEvent = 2;
constexpr int kRecentEvent = 3;

std::string HresultText(const char* call, HRESULT hr) {
  char text[64];
  std::snprintf(text, sizeof(text), "%s: HRESULT 0x%08lX", call, static_cast<unsigned long>(hr));
  return text;
}

unique_handle NewEvent() { return unique_handle(CreateEventW(nullptr, FALSE, FALSE, nullptr)); }

// One peer: what it costs to call, and the notifications it counted.
class Peer {
 public:
  Peer() = default;
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  virtual ~Peer() = default;

  // One call: an empty text, or why it failed.
  virtual std::string Call() = 0;
  // The notifications counted so far, for peers that count them.
  virtual long notifications() const { return 0; }

  std::string failure;  // why the peer cannot run; it is then left out
  double seconds = 0;   // of the timed calls
  int timed = 0;
  long notifications_per_call = -1;  // what each call must raise; -1: not checked
};

// A thread with a message queue that answers each request message by
// setting the event it carries, after `sends` SendMessage calls to
// `window` when that is given; it ends at WM_QUIT.
class HopPeer final : public Peer {
 public:
  HopPeer(HWND window, int sends) : window_(window), sends_(sends) {
    thread_.reset(CreateThread(nullptr, 0, &Run, this, 0, &id_));
    if (!thread_) {
      failure = "CreateThread failed";
      return;
    }
    WaitForSingleObject(ready_.get(), INFINITE);
    notifications_per_call = sends;
  }
  ~HopPeer() override {
    if (!thread_) return;
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_.get(), INFINITE);
  }

  std::string Call() override {
    const unique_handle done = NewEvent();
    if (!PostThreadMessageW(id_, kNoopRequest, reinterpret_cast<WPARAM>(done.get()), 0)) {
      return "PostThreadMessage failed";
    }
    return wfdispatch::PumpingWait(done.get()) == 1 ? "" : "the wait failed";
  }
  long notifications() const override { return received_; }

 private:
  static DWORD WINAPI Run(void* argument) {
    HopPeer& self = *static_cast<HopPeer*>(argument);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here on
    SetEvent(self.ready_.get());
    while (GetMessageW(&message, nullptr, 0, kLastWorkerMessage) > 0) {
      if (message.message != kNoopRequest) continue;
      for (int i = 0; i < self.sends_; ++i) {
        SendMessageW(self.window_, kNotification, reinterpret_cast<WPARAM>(&self.received_), 0);
      }
      SetEvent(reinterpret_cast<HANDLE>(message.wParam));
    }
    return 0;
  }

  const HWND window_;
  const int sends_;
  const unique_handle ready_ = NewEvent();  // set once the thread's queue exists
  unique_handle thread_;
  DWORD id_ = 0;
  long received_ = 0;  // counted by the window, on the waiting thread
};

// A hidden window of this thread whose procedure only counts the messages
// it is sent (into the counter their first parameter points to).
class CountingWindow {
 public:
  CountingWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &Procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, kClassName, kClassName, 0, 0, 0, 0, 0, nullptr, nullptr,
                              window_class.hInstance, nullptr);
  }
  CountingWindow(const CountingWindow&) = delete;
  CountingWindow& operator=(const CountingWindow&) = delete;
  ~CountingWindow() {
    if (window_) DestroyWindow(window_);
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
  }
  HWND get() const { return window_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != kNotification) return DefWindowProcW(window, message, w, l);
    ++*reinterpret_cast<long*>(w);
    return 0;
  }
  static constexpr const wchar_t* kClassName = L"WfBenchNotificationWindow";
  HWND window_ = nullptr;
};

// Where a peer logs in.
struct Server {
  std::string host;
  int port;
  std::string user;
  std::string password;
  bool logs_out;  // Dovecot: LOGOUT at the end; a fake server is just left
};

int CountStatus(int event, intptr_t, intptr_t, intptr_t user) {
  if (event == kExistsEvent || event == kRecentEvent) ++*reinterpret_cast<long*>(user);
  return 0;
}

// NOOPs through the engine, with a status callback that counts.
class EnginePeer final : public Peer {
 public:
  explicit EnginePeer(const Server& server) : logs_out_(server.logs_out) {
    if (!engine_.created()) {
      failure = "ImapCreateClient failed";
      return;
    }
    ImapSetStatusCallback(engine_.get(), &CountStatus, reinterpret_cast<intptr_t>(&notified_));
    if (!engine_.ConnectAndLogIn(server.host.c_str(), server.port, server.user.c_str(), server.password.c_str())) {
      failure = "connect or login failed";
    }
  }
  ~EnginePeer() override {
    if (failure.empty() && logs_out_) ImapLogout(engine_.get());
  }
  std::string Call() override {
    const uint32_t result = ImapNoop(engine_.get());
    return result == 0 ? "" : "ImapNoop answered " + std::to_string(result);
  }
  long notifications() const override { return notified_; }

 private:
  wfbench::EngineClient engine_;
  const bool logs_out_;
  long notified_ = 0;
};

// Counts the Status events the component raises for EXISTS and RECENT.
class CountingHandler final : public wfmail::EventHandler {
 public:
  void OnStatus(long event, long, long) override {
    if (event == kExistsEvent || event == kRecentEvent) ++statuses;
  }
  void OnAlert(const std::wstring&) override {}
  long statuses = 0;
};

wfcom::unique_bstr Text(const std::string& text) {
  const std::wstring wide(text.begin(), text.end());
  return wfcom::unique_bstr(SysAllocString(wide.c_str()));
}

// NOOPs through COM, on the object's worker or (performance_mode) on this
// thread, with a C++ sink connected.
class ComPeer final : public Peer {
 public:
  ComPeer(const Server& server, bool performance_mode) : logs_out_(server.logs_out) {
    failure = Open(server, performance_mode);
  }
  ~ComPeer() override {
    if (!object_) return;
    long ignored = 0;
    if (failure.empty() && logs_out_) object_->Logout(&ignored);
    object_->Disconnect(&ignored);
  }
  std::string Call() override {
    long result = 0;
    const HRESULT hr = object_->Noop(&result);
    if (FAILED(hr)) return HresultText("Noop", hr);
    return result == 0 ? "" : "Noop answered " + std::to_string(result);
  }
  long notifications() const override { return handler_.statuses; }

 private:
  std::string Open(const Server& server, bool performance_mode) {
    HRESULT hr = CoCreateInstance(CLSID_WrenfoldIMAP4, nullptr, CLSCTX_INPROC_SERVER, IID_IWFIMAP4,
                                  object_.put_void());
    if (FAILED(hr)) return HresultText("CoCreateInstance (is wfimap4.dll registered?)", hr);
    if (FAILED(hr = events_.Connect(object_.get(), &sink_))) return HresultText("Advise", hr);
    object_->put_PerformanceMode(performance_mode ? 1 : 0);
    object_->put_MailPort(server.port);
    long result = 0;
    if (FAILED(hr = object_->Connect(Text(server.host).get(), &result))) return HresultText("Connect", hr);
    if (result != 0) return "Connect answered " + std::to_string(result);
    hr = object_->Login(Text(server.user).get(), Text(server.password).get(), &result);
    if (FAILED(hr)) return HresultText("Login", hr);
    return result == 0 ? "" : "Login answered " + std::to_string(result);
  }

  const bool logs_out_;
  CountingHandler handler_;
  wfmail::EventSink sink_{handler_};
  wfcom::com_ptr<IWFIMAP4> object_;
  wfmail::EventConnection events_;  // undone before the object goes
};

// A fake server's part: the greeting, the login, then `noops` NOOPs,
// each answered with `lines` untagged lines, as a busy mailbox's NOOP
// is: new messages (EXISTS) and the recent count (RECENT) in turn. Both
// the engine and the component tag from 100 up.
const Server kFake{"127.0.0.1", 0, "bench", "bench-pass", false};

void ScriptNoops(wftest::FakeImapServer& server, int noops, int lines) {
  server.Send("* OK [CAPABILITY IMAP4rev1 LITERAL+] fake server ready\r\n")
      .Expect("100 LOGIN \"bench\" \"bench-pass\"")
      .Send("100 OK [CAPABILITY IMAP4rev1 LITERAL+] Logged in\r\n");
  int exists = 1200;
  for (int i = 0; i < noops; ++i) {
    const std::string tag = std::to_string(101 + i);
    std::string answer;
    for (int line = 0; line < lines; ++line) {
      answer += line % 2 == 0 ? "* " + std::to_string(++exists) + " EXISTS\r\n"
                              : "* " + std::to_string(line / 2 + 1) + " RECENT\r\n";
    }
    server.Expect(tag + " NOOP").Send(answer + tag + " OK NOOP completed.\r\n");
  }
}

// `calls` calls of a peer that can still run, timed or not.
void Take(Peer& peer, int calls, bool timed) {
  if (!peer.failure.empty()) return;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    peer.failure = peer.Call();
    if (!peer.failure.empty()) return;
  }
  if (timed) {
    peer.seconds += SecondsSince(start);
    peer.timed += calls;
  }
}

// The warm-up of every peer, then `count` calls of each in turns of kBlock.
void TakeTurns(const std::vector<Peer*>& peers, int count) {
  for (Peer* peer : peers) Take(*peer, kWarmUp, false);
  for (int done = 0; done < count; done += kBlock) {
    for (Peer* peer : peers) Take(*peer, std::min(kBlock, count - done), true);
  }
  for (Peer* peer : peers) {
    const long expected = peer->notifications_per_call * (kWarmUp + peer->timed);
    if (peer->failure.empty() && expected >= 0 && peer->notifications() != expected) {
      peer->failure = std::to_string(peer->notifications()) + " notifications, " + std::to_string(expected) +
                      " expected";
    }
  }
}

int failures = 0;

void Print(const char* name, int count, const Peer& peer) {
  if (peer.failure.empty()) {
    std::printf("%s %d %.2f us\n", name, count, peer.seconds * 1e6 / peer.timed);
  } else {
    std::printf("%s unavailable %s\n", name, peer.failure.c_str());
    failures = 1;
  }
}

// Per line: the loaded peer less the plain one.
void PrintPerLine(const char* name, int count, int lines, const Peer& loaded, const Peer& plain) {
  if (!loaded.failure.empty() || !plain.failure.empty()) {
    std::printf("%s unavailable %s\n", name, (loaded.failure.empty() ? plain : loaded).failure.c_str());
    failures = 1;
    return;
  }
  const double difference = loaded.seconds * 1e6 / loaded.timed - plain.seconds * 1e6 / plain.timed;
  std::printf("%s %d %.2f us\n", name, count * lines, difference / lines);
}

}  // namespace

int main(int argc, char** argv) {
  if (!wfbench::EnoughArguments(argc, argv, 5, "HOST PORT USER PASSWORD [COUNT] [LINES]")) return 2;
  const wfbench::SocketLibrary sockets;
  const wfmail::ComApartment apartment;
  const Server dovecot{argv[1], std::atoi(argv[2]), argv[3], argv[4], true};
  const int count = argc > 5 ? std::atoi(argv[5]) : 2000;
  const int lines = argc > 6 ? std::atoi(argv[6]) : 10;
  if (count <= 0 || lines <= 0) return 2;

  // The fake servers outlive the peers that talk to them.
  wftest::FakeImapServer plain_server, loaded_server, plain_engine_server, loaded_engine_server;
  Server plain = kFake, loaded = kFake, plain_engine = kFake, loaded_engine = kFake;
  const std::pair<wftest::FakeImapServer*, Server*> fakes[] = {
      {&plain_server, &plain}, {&loaded_server, &loaded},
      {&plain_engine_server, &plain_engine}, {&loaded_engine_server, &loaded_engine}};
  for (const auto& fake : fakes) {
    ScriptNoops(*fake.first, kWarmUp + count, fake.second == &loaded || fake.second == &loaded_engine ? lines : 0);
    if (!fake.first->Start()) {
      std::printf("fake server: %s\n", fake.first->error().c_str());
      return 1;
    }
    fake.second->port = fake.first->port();
  }

  const CountingWindow window;
  if (!window.get()) {
    std::printf("CreateWindowEx failed\n");
    return 1;
  }
  HopPeer hop(nullptr, 0);
  HopPeer hop_sending(window.get(), lines);
  EnginePeer engine(dovecot);
  ComPeer com_worker(dovecot, false);
  ComPeer com_direct(dovecot, true);
  ComPeer com_plain(plain, false);
  ComPeer com_loaded(loaded, false);
  EnginePeer engine_plain(plain_engine);
  EnginePeer engine_loaded(loaded_engine);
  com_plain.notifications_per_call = 0;
  com_loaded.notifications_per_call = lines;
  engine_plain.notifications_per_call = 0;
  engine_loaded.notifications_per_call = lines;

  TakeTurns({&hop, &engine, &com_worker, &com_direct, &hop_sending, &com_plain, &com_loaded, &engine_plain,
             &engine_loaded},
            count);

  Print("hop", count, hop);
  Print("engine", count, engine);
  Print("com-worker", count, com_worker);
  Print("com-direct", count, com_direct);
  PrintPerLine("send", count, lines, hop_sending, hop);
  PrintPerLine("notify", count, lines, com_loaded, com_plain);
  PrintPerLine("engine-line", count, lines, engine_loaded, engine_plain);
  std::fflush(stdout);
  return failures;
}
