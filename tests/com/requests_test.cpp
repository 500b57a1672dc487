// Requests through the worker thread against the scripted fake server:
// events on the caller's thread during the call and in the server's
// order, members called back from an event handler, the caller's thread
// dispatching during a long request, PerformanceMode, the function
// callbacks (also failing ones), and destruction during a request the
// server never answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_test_support.h"
// After windows.h (com_test_support.h).
#include <tlhelp32.h>
#include "event_sink.h"
#include "log_file.h"
#include "scripted_server_test.h"
#include "support/fake_imap_server.h"

namespace comtest {
namespace {

using wftest::FakeImapServer;

class RequestsTest : public ScriptedServerTest {
 protected:
  long Noop() {
    long result = -1;
    EXPECT_EQ(S_OK, object_->Noop(&result));
    return result;
  }
  long Get(HRESULT (STDMETHODCALLTYPE IWFIMAP4::*getter)(long*), HRESULT expected = S_OK) {
    long value = -1;
    EXPECT_EQ(expected, (object_.get()->*getter)(&value));
    return value;
  }
};

TEST_F(RequestsTest, EventsArriveOnTheCallersThreadDuringTheCallInTheServersOrder) {
  FakeImapServer server;
  server.Send("* OK ready\r\n")
      .Expect("100 NOOP")
      .Send("* 4 EXISTS\r\n* 2 RECENT\r\n100 OK [ALERT] Server going down\r\n")
      .Expect("101 NOOP")
      .Send("* 3 EXPUNGE\r\n101 OK done\r\n")
      .HoldSilent(2000);
  ConnectTo(server);
  bool in_call = false;
  std::vector<bool> during_call;
  sink_.hook = [&](const SinkEvent&) { during_call.push_back(in_call); };
  in_call = true;
  EXPECT_EQ(0, Noop());
  EXPECT_EQ(0, Noop());
  in_call = false;
  EXPECT_EQ(sink_.events(), (std::vector<SinkEvent>{Status(2, 4, 0), Status(3, 2, 0),
                                                     Alert(L"Server going down"), Status(4, 0, 3)}));
  EXPECT_EQ(sink_.threads(), std::vector<DWORD>(sink_.events().size(), GetCurrentThreadId()));
  EXPECT_EQ(during_call, std::vector<bool>(sink_.events().size(), true));
  EXPECT_EQ(4, Get(&IWFIMAP4::get_MessageCount));
  EXPECT_EQ(2, Get(&IWFIMAP4::get_Recent));
  ExpectScriptRan(server);
}

TEST_F(RequestsTest, AMemberCalledFromAStatusHandlerFindsTheObjectBusy) {
  FakeImapServer server;
  server.Send("* OK ready\r\n")
      .Expect("100 NOOP")
      .Send("* 5 EXISTS\r\n100 OK\r\n")
      .Expect("101 NOOP")  // the nested calls sent nothing
      .Send("101 OK\r\n")
      .HoldSilent(2000);
  ConnectTo(server);
  struct Nested {
    long noop = -1, login = -1, connected = -1, mode = -1, timeout = -1;
    HRESULT timeout_hr = S_OK, tag_hr = E_FAIL, mode_hr = E_FAIL;
  } nested;
  sink_.hook = [&](const SinkEvent&) {
    object_->Noop(&nested.noop);
    Bstr user(L"u");
    object_->Login(user.get(), user.get(), &nested.login);
    object_->IsConnected(&nested.connected);
    nested.timeout_hr = object_->get_TimeOut(&nested.timeout);
    Bstr tag;
    nested.tag_hr = object_->get_Tag(tag.put());
    nested.mode_hr = object_->get_PerformanceMode(&nested.mode);
  };
  EXPECT_EQ(0, Noop());
  EXPECT_EQ(sink_.events(), std::vector<SinkEvent>{Status(2, 5, 0)});
  EXPECT_EQ(6, nested.noop);
  EXPECT_EQ(6, nested.login);
  EXPECT_EQ(6, nested.connected);
  EXPECT_EQ(E_ACCESSDENIED, nested.timeout_hr);
  EXPECT_EQ(S_OK, nested.tag_hr);
  EXPECT_EQ(S_OK, nested.mode_hr);
  EXPECT_EQ(0, nested.mode);
  sink_.hook = nullptr;
  // The object takes the next request.
  EXPECT_EQ(0, Noop());
  ExpectScriptRan(server);
}

int g_timer_ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_timer_ticks; }

TEST_F(RequestsTest, TheCallersThreadKeepsDispatchingDuringALongRequest) {
  FakeImapServer server;
  server.Send("* OK ready\r\n").Expect("100 NOOP").Pause(500).Send("100 OK late\r\n").HoldSilent(2000);
  ConnectTo(server);
  g_timer_ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &CountTick);
  ASSERT_NE(0u, timer);
  EXPECT_EQ(0, Noop());
  KillTimer(nullptr, timer);
  EXPECT_GT(g_timer_ticks, 0) << "the client's timer ran while the server delayed its answer";
  ExpectScriptRan(server);
}

TEST_F(RequestsTest, PerformanceModeGivesTheSameResultsWithoutEvents) {
  FakeImapServer server;
  server.Send("* OK ready\r\n")
      .Expect("100 NOOP")
      .Send("* 7 EXISTS\r\n* 1 RECENT\r\n100 OK\r\n")
      .Expect("101 NOOP")
      .Send("101 NO not now\r\n")
      .Expect("102 NOOP")
      .Send("* 8 EXISTS\r\n102 OK\r\n")
      .HoldSilent(2000);
  ConnectTo(server);
  ASSERT_EQ(S_OK, object_->put_PerformanceMode(1));
  EXPECT_EQ(0, Noop());
  EXPECT_EQ(3, Noop());
  EXPECT_TRUE(sink_.events().empty());
  EXPECT_EQ(7, Get(&IWFIMAP4::get_MessageCount));
  EXPECT_EQ(1, Get(&IWFIMAP4::get_Recent));
  ASSERT_EQ(S_OK, object_->put_PerformanceMode(0));
  EXPECT_EQ(0, Noop());
  EXPECT_EQ(sink_.events(), std::vector<SinkEvent>{Status(2, 8, 0)});
  ExpectScriptRan(server);
}

// Between requests the engine's monitor reads what the server sends
// unasked; its notifications wait for the client's thread to dispatch.
TEST_F(RequestsTest, NotificationsBetweenRequestsArriveWhenTheClientDispatches) {
  FakeImapServer server;
  server.Send("* OK ready\r\n")
      .Expect("100 NOOP")
      .Send("100 OK\r\n")
      .Pause(100)
      .Send("* 12 EXISTS\r\n* 3 EXPUNGE\r\n* 5 FETCH (FLAGS (\\Seen \\Flagged))\r\n")
      .HoldSilent(3000);
  ConnectTo(server);
  EXPECT_EQ(0, Noop());
  EXPECT_TRUE(PumpUntil([&] { return sink_.events().size() >= 3; }));
  // A FETCH with FLAGS is status 1 with the flag bits (\Seen 1, \Flagged 4).
  EXPECT_EQ(sink_.events(), (std::vector<SinkEvent>{Status(2, 12, 0), Status(4, 0, 3), Status(1, 5, 5)}));
  EXPECT_EQ(sink_.threads(), std::vector<DWORD>(sink_.events().size(), GetCurrentThreadId()));
  EXPECT_EQ(12, Get(&IWFIMAP4::get_MessageCount));
}

// A client that lets go of the object in an event handler during a
// request: the request member returns, and nothing of the object is
// touched after it is gone.
TEST_F(RequestsTest, ReleasedFromAStatusHandlerDuringARequest) {
  FakeImapServer server;
  server.Send("* OK ready\r\n").Expect("100 NOOP").Send("* 2 EXISTS\r\n").HoldSilent();
  ConnectTo(server);
  IWFIMAP4* object = object_.get();
  // The sink's connection holds the object too: the handler ends it first.
  sink_.hook = [&](const SinkEvent&) {
    sink_.Disconnect();
    object_.reset();
  };
  long result = -1;
  EXPECT_EQ(S_OK, object->Noop(&result));
  EXPECT_FALSE(object_);
  EXPECT_NE(0, result) << "the connection was closed under the request";
  EXPECT_EQ(sink_.events(), std::vector<SinkEvent>{Status(2, 2, 0)});
  EXPECT_EQ(1u, sink_.refs()) << "the object let go of the sink";
  server.Stop();
}

// --- function callbacks ------------------------------------------------

std::vector<SinkEvent> g_called;
long g_user_seen = 0;

void WINAPI RecordStatus(long event, long value1, long value2, long user) {
  g_called.push_back(Status(event, value1, value2));
  g_user_seen = user;
}
void WINAPI RecordAlert(BSTR text, long user) {
  g_called.push_back(Alert(text));
  g_user_seen = user;
}
void WINAPI FaultingStatus(long, long, long, long) {
  g_called.push_back(Status(-1, 0, 0));
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;  // an access violation
}
void WINAPI FaultingAlert(BSTR, long) {
  g_called.push_back(Alert(L"fault"));
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

long Address(void* function) { return static_cast<long>(reinterpret_cast<intptr_t>(function)); }

TEST_F(RequestsTest, ACallbackReplacesTheEventOfItsKindUntilItIsRemoved) {
  FakeImapServer server;
  server.Send("* OK ready\r\n")
      .Expect("100 NOOP")
      .Send("* 6 EXISTS\r\n100 OK [ALERT] first\r\n")
      .Expect("101 NOOP")
      .Send("* 7 EXISTS\r\n101 OK [ALERT] second\r\n")
      .HoldSilent(2000);
  ConnectTo(server);
  g_called.clear();
  ASSERT_EQ(S_OK, object_->SetStatusCallback(Address(reinterpret_cast<void*>(&RecordStatus)), 4321));
  EXPECT_EQ(0, Noop());
  EXPECT_EQ(g_called, std::vector<SinkEvent>{Status(2, 6, 0)});
  EXPECT_EQ(4321, g_user_seen);
  EXPECT_EQ(sink_.events(), std::vector<SinkEvent>{Alert(L"first")});

  // Address 0 gives the status back to the events; the alert goes to its
  // callback now.
  ASSERT_EQ(S_OK, object_->SetStatusCallback(0, 0));
  ASSERT_EQ(S_OK, object_->SetOnAlertCallback(Address(reinterpret_cast<void*>(&RecordAlert)), 99));
  g_called.clear();
  sink_.Clear();
  EXPECT_EQ(0, Noop());
  EXPECT_EQ(sink_.events(), std::vector<SinkEvent>{Status(2, 7, 0)});
  EXPECT_EQ(g_called, std::vector<SinkEvent>{Alert(L"second")});
  EXPECT_EQ(99, g_user_seen);
  ExpectScriptRan(server);
}

TEST_F(RequestsTest, AFaultingCallbackIsLoggedOnceAndRemoved) {
  TempLogFile log;
  Bstr path(Widen(log.path()));
  ASSERT_EQ(S_OK, object_->put_LogFile(path.get()));
  FakeImapServer server;
  server.Send("* OK ready\r\n")
      .Expect("100 NOOP")
      .Send("* 9 EXISTS\r\n* 2 RECENT\r\n100 OK [ALERT] one\r\n")
      .Expect("101 NOOP")
      .Send("101 OK [ALERT] two\r\n")
      .HoldSilent(2000);
  ConnectTo(server);
  g_called.clear();
  ASSERT_EQ(S_OK, object_->SetStatusCallback(Address(reinterpret_cast<void*>(&FaultingStatus)), 0));
  ASSERT_EQ(S_OK, object_->SetOnAlertCallback(Address(reinterpret_cast<void*>(&FaultingAlert)), 0));
  EventLogRecorder events(object_.get());
  ASSERT_TRUE(events.attached());
  ASSERT_EQ(S_OK, object_->put_EventLogging(1));
  EXPECT_EQ(0, Noop());
  // Each callback faulted once and was removed: the notifications after
  // the fault reach the sinks.
  EXPECT_EQ(g_called, (std::vector<SinkEvent>{Status(-1, 0, 0), Alert(L"fault")}));
  EXPECT_EQ(sink_.events(), std::vector<SinkEvent>{Status(3, 2, 0)});
  EXPECT_EQ(0, Noop());
  EXPECT_EQ(sink_.events(), (std::vector<SinkEvent>{Status(3, 2, 0), Alert(L"two")}));
  EXPECT_EQ(2u, g_called.size());

  const std::string text = log.Content();
  EXPECT_EQ(1, CountOf(text, "Error calling Status Callback!\r\n")) << text;
  EXPECT_EQ(1, CountOf(text, "Error calling Alert Callback!\r\n")) << text;
  // Those texts end in CRLF already: nothing is added.
  EXPECT_EQ(0, CountOf(text, "Callback!\r\n\r\n")) << text;
  // Only the object's own texts reach the event log, as warnings.
  ASSERT_EQ(2u, events.entries().size());
  EXPECT_EQ(events.entries()[0].text, "Error calling Status Callback!\r\n");
  EXPECT_EQ(events.entries()[1].text, "Error calling Alert Callback!\r\n");
  for (const auto& entry : events.entries()) {
    EXPECT_EQ(0x80001001u, entry.id);
    EXPECT_EQ(2, entry.type);
  }
  ExpectScriptRan(server);
}

// --- destruction during a request --------------------------------------

size_t ThreadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  size_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

IWFIMAP4* g_victim = nullptr;
DWORD g_release_ms = 0;
void CALLBACK ReleaseVictim(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  const DWORD start = GetTickCount();
  g_victim->Release();
  g_release_ms = GetTickCount() - start;
  g_victim = nullptr;
}

TEST(DestructionTest, ReleasedDuringARequestTheServerNeverAnswers) {
  // A first object warms up what COM and the sockets start once per
  // process, so that the count below sees only this object's threads.
  { Ptr<IWFIMAP4> warm = CreateMain(); }
  const size_t threads_before = ThreadsOfThisProcess();
  FakeImapServer server;
  server.Send("* OK ready\r\n").Expect("100 NOOP").HoldSilent();
  ASSERT_TRUE(server.Start()) << server.error();

  IWFIMAP4* object = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WrenfoldIMAP4, nullptr, CLSCTX_INPROC_SERVER, IID_IWFIMAP4,
                                   reinterpret_cast<void**>(&object)));
  ASSERT_EQ(0, ConnectToLoopback(object, server.port()));
  ASSERT_GT(ThreadsOfThisProcess(), threads_before);

  // The client lets go of its only reference while the request waits.
  g_victim = object;
  g_release_ms = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, &ReleaseVictim);
  ASSERT_NE(0u, timer);
  long result = -1;
  EXPECT_EQ(S_OK, object->Noop(&result));
  EXPECT_EQ(nullptr, g_victim) << "released during the request";
  EXPECT_NE(0, result) << "the request did not succeed";
  // The shut-down connection woke the worker, which ended on its own
  // within the stop's bound (10 ms and 2,000 ms, then termination).
  EXPECT_LT(g_release_ms, 2010u);
  server.Stop();
  EXPECT_EQ(threads_before, ThreadsOfThisProcess());
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

}  // namespace
}  // namespace comtest
