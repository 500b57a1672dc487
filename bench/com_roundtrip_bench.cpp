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
//   send        a bare SendMessage from another thread to a window of the
//               thread that waits in the pumping wait: Wine's own cost of
//               delivering one notification
//   notify      one Status notification to a C++ sink: the NOOP through COM
//               answered with LINES untagged EXISTS and RECENT lines, less
//               the NOOP answered with none, per line
//   engine-line the engine's own part of that: the same two NOOPs through
//               the engine (with a status callback that only counts), per
//               line
//
// engine, com-worker and com-direct run against HOST:PORT (Dovecot);
// notify and engine-line against the scripted fake server in this process.
// Prints one line per peer: "<peer> <count> <microseconds> us"; a peer that
// cannot run prints "<peer> unavailable <reason>" and makes the exit code 1.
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

#include <cstdio>
#include <cstdlib>
#include <string>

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
// The component's request message for NOOP and the highest message code its
// worker takes from its queue: the hop posts and filters the same way.
constexpr UINT kNoopRequest = 1136;
constexpr UINT kLastWorkerMessage = 1174;
constexpr UINT kNotification = WM_APP + 1;

// A peer's result: microseconds per call, or why it could not run.
struct Measured {
  double us = -1;
  std::string unavailable;
};

Measured Unavailable(std::string why) { return Measured{-1, std::move(why)}; }

std::string HresultText(const char* call, HRESULT hr) {
  char text[64];
  std::snprintf(text, sizeof(text), "%s: HRESULT 0x%08lX", call, static_cast<unsigned long>(hr));
  return text;
}

// kWarmUp untimed calls, then `count` timed ones; `call` answers an empty
// text, or why it failed.
template <class Call>
Measured PerCall(int count, Call&& call) {
  for (int i = 0; i < kWarmUp; ++i) {
    std::string failed = call();
    if (!failed.empty()) return Unavailable(failed);
  }
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::string failed = call();
    if (!failed.empty()) return Unavailable(failed);
  }
  return Measured{SecondsSince(start) * 1e6 / count, {}};
}

unique_handle NewEvent() { return unique_handle(CreateEventW(nullptr, FALSE, FALSE, nullptr)); }

// A thread with a message queue that answers each request message by
// setting the event it carries; it ends at WM_QUIT.
class HopThread {
 public:
  HopThread() {
    unique_handle ready = NewEvent();
    thread_.reset(CreateThread(nullptr, 0, &Run, ready.get(), 0, &id_));
    if (thread_) WaitForSingleObject(ready.get(), INFINITE);
  }
  HopThread(const HopThread&) = delete;
  HopThread& operator=(const HopThread&) = delete;
  ~HopThread() {
    if (!thread_) return;
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_.get(), INFINITE);
  }
  bool Request(HANDLE done) const {
    return thread_ && PostThreadMessageW(id_, kNoopRequest, reinterpret_cast<WPARAM>(done), 0);
  }

 private:
  static DWORD WINAPI Run(void* ready) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here on
    SetEvent(static_cast<HANDLE>(ready));
    while (GetMessageW(&message, nullptr, 0, kLastWorkerMessage) > 0) {
      if (message.message == kNoopRequest) SetEvent(reinterpret_cast<HANDLE>(message.wParam));
    }
    return 0;
  }
  unique_handle thread_;
  DWORD id_ = 0;
};

Measured HopMicroseconds(int count) {
  const HopThread worker;
  return PerCall(count, [&]() -> std::string {
    const unique_handle done = NewEvent();
    if (!worker.Request(done.get())) return "PostThreadMessage failed";
    return wfdispatch::PumpingWait(done.get()) == 1 ? "" : "the wait failed";
  });
}

// A hidden window of this thread whose procedure counts the messages it is
// sent and does nothing else.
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
  static long received() { return received_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kNotification) {
      ++received_;
      return 0;
    }
    return DefWindowProcW(window, message, w, l);
  }
  static constexpr const wchar_t* kClassName = L"WfBenchNotificationWindow";
  static long received_;
  HWND window_ = nullptr;
};
long CountingWindow::received_ = 0;

struct SendJob {
  HWND window;
  int count;
  HANDLE done;
};

DWORD WINAPI SendAll(void* argument) {
  const SendJob& job = *static_cast<SendJob*>(argument);
  for (int i = 0; i < job.count; ++i) SendMessageW(job.window, kNotification, 0, 0);
  SetEvent(job.done);
  return 0;
}

// `count` SendMessage calls from another thread while this one waits as
// the component's caller does (its own pumping wait).
Measured SendMicroseconds(int count) {
  const CountingWindow window;
  if (!window.get()) return Unavailable("CreateWindowEx failed");
  const long before = CountingWindow::received();
  const unique_handle done = NewEvent();
  SendJob job{window.get(), count, done.get()};
  const Clock::time_point start = Clock::now();
  const unique_handle sender(CreateThread(nullptr, 0, &SendAll, &job, 0, nullptr));
  if (!sender) return Unavailable("CreateThread failed");
  const bool waited = wfdispatch::PumpingWait(done.get()) == 1;
  const double seconds = SecondsSince(start);
  WaitForSingleObject(sender.get(), INFINITE);
  if (!waited || CountingWindow::received() - before != count) return Unavailable("messages went missing");
  return Measured{seconds * 1e6 / count, {}};
}

// Where a peer logs in.
struct Server {
  std::string host;
  int port;
  std::string user;
  std::string password;
  bool logs_out;  // Dovecot: LOGOUT at the end; the fake server is just left
};

// The engine's events for EXISTS and RECENT, and the Status codes the
// component turns them into: the ones the fake server's lines raise.
constexpr int kExistsEvent = 2;
constexpr int kRecentEvent = 3;

int CountStatus(int event, intptr_t, intptr_t, intptr_t user) {
  if (event == kExistsEvent || event == kRecentEvent) ++*reinterpret_cast<long*>(user);
  return 0;
}

// NOOPs through the engine. `notified` counts its status events.
Measured EngineMicroseconds(const Server& server, int count, long& notified) {
  wfbench::EngineClient engine;
  if (!engine.created()) return Unavailable("ImapCreateClient failed");
  const ImapHandle client = engine.get();
  ImapSetStatusCallback(client, &CountStatus, reinterpret_cast<intptr_t>(&notified));
  if (!engine.ConnectAndLogIn(server.host.c_str(), server.port, server.user.c_str(), server.password.c_str())) {
    return Unavailable("connect or login failed");
  }
  const Measured measured = PerCall(count, [&]() -> std::string {
    const uint32_t result = ImapNoop(client);
    return result == 0 ? "" : "ImapNoop answered " + std::to_string(result);
  });
  if (server.logs_out) ImapLogout(client);
  return measured;
}

// Counts the Status events the component raises.
class CountingHandler final : public wfmail::EventHandler {
 public:
  void OnStatus(long event, long, long) override {
    if (event == kExistsEvent || event == kRecentEvent) ++statuses;
  }
  void OnAlert(const std::wstring&) override {}
  long statuses = 0;
};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// NOOPs through COM, on the worker or (performance_mode) on this thread,
// with a C++ sink connected.
Measured ComMicroseconds(const Server& server, int count, bool performance_mode, long& notified) {
  wfcom::com_ptr<IWFIMAP4> object;
  HRESULT hr = CoCreateInstance(CLSID_WrenfoldIMAP4, nullptr, CLSCTX_INPROC_SERVER, IID_IWFIMAP4, object.put_void());
  if (FAILED(hr)) return Unavailable(HresultText("CoCreateInstance (is wfimap4.dll registered?)", hr));
  CountingHandler handler;
  wfmail::EventSink sink(handler);
  wfmail::EventConnection events;
  if (FAILED(hr = events.Connect(object.get(), &sink))) return Unavailable(HresultText("Advise", hr));
  object->put_PerformanceMode(performance_mode ? 1 : 0);
  object->put_MailPort(server.port);

  const wfcom::unique_bstr host(SysAllocString(Wide(server.host).c_str()));
  const wfcom::unique_bstr user(SysAllocString(Wide(server.user).c_str()));
  const wfcom::unique_bstr password(SysAllocString(Wide(server.password).c_str()));
  long result = 0;
  if (FAILED(hr = object->Connect(host.get(), &result))) return Unavailable(HresultText("Connect", hr));
  if (result != 0) return Unavailable("Connect answered " + std::to_string(result));
  if (FAILED(hr = object->Login(user.get(), password.get(), &result))) return Unavailable(HresultText("Login", hr));
  if (result != 0) return Unavailable("Login answered " + std::to_string(result));

  const Measured measured = PerCall(count, [&]() -> std::string {
    const HRESULT noop = object->Noop(&result);
    if (FAILED(noop)) return HresultText("Noop", noop);
    return result == 0 ? "" : "Noop answered " + std::to_string(result);
  });
  if (server.logs_out) object->Logout(&result);
  object->Disconnect(&result);
  notified = handler.statuses;
  return measured;
}

// The fake server's part: the greeting, the login, then `noops` NOOPs,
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
      answer += line % 2 == 0 ? "* " + std::to_string(++exists) + " EXISTS\r\n" : "* " + std::to_string(line / 2 + 1) + " RECENT\r\n";
    }
    server.Expect(tag + " NOOP").Send(answer + tag + " OK NOOP completed.\r\n");
  }
}

// One peer against a fresh fake server whose NOOPs carry `lines` lines;
// the notifications it counted must be one per line.
template <class Peer>
Measured AgainstFake(int count, int lines, Peer&& peer) {
  wftest::FakeImapServer server;
  ScriptNoops(server, kWarmUp + count, lines);
  if (!server.Start()) return Unavailable("fake server: " + server.error());
  Server fake = kFake;
  fake.port = server.port();
  long notified = 0;
  Measured measured = peer(fake, notified);
  if (!measured.unavailable.empty()) return measured;
  if (notified != static_cast<long>(lines) * (kWarmUp + count)) {
    return Unavailable(std::to_string(notified) + " notifications, " +
                       std::to_string(static_cast<long>(lines) * (kWarmUp + count)) + " expected");
  }
  return measured;
}

// Per line: the NOOP with `lines` lines less the NOOP with none.
template <class Peer>
Measured PerLine(int count, int lines, Peer&& peer) {
  const Measured alone = AgainstFake(count, 0, peer);
  if (!alone.unavailable.empty()) return alone;
  const Measured loaded = AgainstFake(count, lines, peer);
  if (!loaded.unavailable.empty()) return loaded;
  return Measured{(loaded.us - alone.us) / lines, {}};
}

int failures = 0;

void Print(const char* peer, int count, const Measured& measured) {
  if (measured.unavailable.empty()) {
    std::printf("%s %d %.2f us\n", peer, count, measured.us);
  } else {
    std::printf("%s unavailable %s\n", peer, measured.unavailable.c_str());
    failures = 1;
  }
  std::fflush(stdout);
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

  long ignored = 0;
  Print("hop", count, HopMicroseconds(count));
  Print("engine", count, EngineMicroseconds(dovecot, count, ignored));
  Print("com-worker", count, ComMicroseconds(dovecot, count, false, ignored));
  Print("com-direct", count, ComMicroseconds(dovecot, count, true, ignored));
  Print("send", count * lines, SendMicroseconds(count * lines));
  Print("notify", count * lines, PerLine(count, lines, [&](const Server& fake, long& notified) {
          return ComMicroseconds(fake, count, false, notified);
        }));
  Print("engine-line", count * lines, PerLine(count, lines, [&](const Server& fake, long& notified) {
          return EngineMicroseconds(fake, count, notified);
        }));
  return failures;
}
