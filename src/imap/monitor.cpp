// The engine monitor thread and the pause handshake (see monitor.h).
#include "imap/monitor.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <new>

#include "base/scope_exit.h"
#include "imap/client_record.h"
#include "imap/client_registry.h"
#include "imap/line_reader.h"
#include "imap/response_reader.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace wfimap {

namespace {

// The client whose monitor runs on this thread; null on every other thread.
thread_local const ImapClient* t_monitor_client = nullptr;

// What a monitor thread is started with: its client and its number.
struct MonitorTicket {
  ImapClient* client;
  uint32_t epoch;
};

bool IsCurrent(const MonitorTicket& ticket) {
  return ticket.client->monitor_running.load() && ticket.client->monitor_epoch.load() == ticket.epoch;
}

// The monitor thread's cancel check (LineReader::SetThreadCancelCheck).
bool MonitorCancelled(const void* context) {
  return !IsCurrent(*static_cast<const MonitorTicket*>(context));
}

// The only place that changes the monitor's state. The caller holds the
// pause lock. Debug builds trace the changes on stderr, all but the
// watching/resting heartbeat of an idle connection (a hundred a second).
void SetMonitorState(ImapClient* client, MonitorState next) {
  const MonitorState previous = client->monitor_state;
  if (previous == next) return;
  client->monitor_state = next;
#ifndef NDEBUG
  const bool heartbeat = (previous == MonitorState::kWatching && next == MonitorState::kResting) ||
                         (previous == MonitorState::kResting && next == MonitorState::kWatching);
  if (!heartbeat) {
    std::fprintf(stderr, "imap monitor %p: state change from %s to %s\n", static_cast<void*>(client),
                 MonitorStateName(previous), MonitorStateName(next));
  }
#endif
}

bool PauseRequested(ImapClient* client) {
  platform::LockGuard guard(client->pause_lock);
  return client->pause_request;
}

void LogWithOne(ImapClient* client, const char* text) {
  if (client->log != nullptr) client->log(text, 1, client->log_user);
}

// One monitor pass over what has arrived. Ends when no complete line is
// left, and also between two lines when a command asks for the pause or
// the monitor is stopped: the lines not yet read stay in the connection's
// reader for the command (which routes them the same way), and a server
// that never stops sending cannot keep a command waiting.
// Returns the pass result (it does not stop the thread); `dispatched`
// tells whether any line was handled.
int RunMonitorPass(const MonitorTicket& ticket, bool& dispatched) {
  ImapClient* client = ticket.client;
  try {
    // Non-blocking while the monitor reads, so that no receive can hold it
    // past a stop or a pause request; a command switches back.
    client->socket.SetNonBlocking(true);
    LineReader& reader = client->reader;
    for (;;) {
      if (!IsCurrent(ticket) || PauseRequested(client)) return 0;
      wfbase::ByteText line = reader.ReadLine(0);
      if (!line) break;
      dispatched = true;
      if (DispatchLine(client, &line, &reader) == -1) return kImapLineFailed;
    }
    // A read given up by the cancel check leaves the reader to its new
    // owner: its error is not this pass's.
    return IsCurrent(ticket) ? reader.last_error() : 0;
  } catch (...) {
    LogText(client, "There was an error in the Async Process.\r\n");
    return 0;
  }
}

void RunMonitor(const MonitorTicket& ticket) {
  ImapClient* client = ticket.client;
  while (IsCurrent(ticket)) {
    if (!IsLiveClient(client)) return;
    bool paused;
    {
      platform::LockGuard guard(client->pause_lock);
      if (!IsCurrent(ticket)) return;
      paused = client->pause_request;
      SetMonitorState(client, paused ? MonitorState::kPaused : MonitorState::kWatching);
      if (paused) client->pause_acknowledged.Set();
    }
    if (paused) {
      // Acknowledged again at every wake-up, as long as the pause lasts.
      client->monitor_wake.Wait(kMonitorWaitMs);
      continue;
    }

    const int ready = client->reader.ReadableNow();
    if (ready < 0) return;  // the connection failed or was closed
    bool dispatched = false;
    if (ready > 0) RunMonitorPass(ticket, dispatched);
    if (dispatched) continue;  // more may have come meanwhile

    {
      platform::LockGuard guard(client->pause_lock);
      if (!IsCurrent(ticket)) return;
      if (client->pause_request) continue;
      SetMonitorState(client, MonitorState::kResting);
    }
    client->monitor_wake.Wait(kMonitorWaitMs);
  }
}

void MonitorThread(void* argument) {
  std::unique_ptr<MonitorTicket> ticket(static_cast<MonitorTicket*>(argument));
  ImapClient* client = ticket->client;
  t_monitor_client = client;
  // Every read on this thread gives up once it is no longer current.
  LineReader::SetThreadCancelCheck(&MonitorCancelled, ticket.get());
  wfbase::ScopeExit no_cancel_check([] { LineReader::SetThreadCancelCheck(nullptr, nullptr); });
  try {
    RunMonitor(*ticket);
  } catch (...) {
    LogWithOne(client, "The Async Procedure terminated unexpectedly. \r\n");
  }
  // Only the current monitor reports its end: a thread that was replaced
  // meanwhile leaves the flag, the state and the exit event to its
  // successor.
  platform::LockGuard guard(client->pause_lock);
  if (client->monitor_epoch.load() == ticket->epoch) {
    client->monitor_running = false;
    SetMonitorState(client, MonitorState::kStopped);
    client->monitor_exit.Set();
  }
}

// Makes room for a new monitor thread: an ended one is joined, one that
// has not ended yet (stuck in an owner's callback) is kept for the
// destruction to join.
void RetireMonitorThread(ImapClient* client) {
  if (!client->monitor_thread) return;
  // A monitor that has just signalled its exit is about to end: it gets a
  // moment, so that only a monitor really stuck (in an owner's callback)
  // is set aside.
  if (client->monitor_thread->IsStarted() &&
      !client->monitor_thread->Join(kRetireGraceMs)) {
    try {
      client->retired_monitors.push_back(std::move(client->monitor_thread));
      return;
    } catch (const std::bad_alloc&) {
      // Out of memory: wait for it rather than let it outlive the client.
      client->monitor_thread->Join(platform::kWaitForever);
    }
  }
  client->monitor_thread.reset();
}

}  // namespace

const char* MonitorStateName(MonitorState state) {
  switch (state) {
    case MonitorState::kStopped:
      return "stopped";
    case MonitorState::kWatching:
      return "watching";
    case MonitorState::kResting:
      return "resting";
    case MonitorState::kPaused:
      return "paused";
  }
  return "?";
}

void StartMonitor(ImapClient* client) {
  StopMonitor(client);
  if (!client->monitor_wanted) return;
  RetireMonitorThread(client);

  std::unique_ptr<MonitorTicket> ticket(new (std::nothrow) MonitorTicket{client, 0});
  std::unique_ptr<platform::Thread> thread(new (std::nothrow) platform::Thread);
  if (!ticket || !thread) return;
  {
    platform::LockGuard guard(client->pause_lock);
    ticket->epoch = client->monitor_epoch.fetch_add(1) + 1;
    client->monitor_running = true;
    // A new thread checks the pause request before it touches the socket.
    SetMonitorState(client, MonitorState::kResting);
  }
  client->monitor_exit.Reset();
  client->socket.SetNonBlocking(true);
  MonitorTicket* handed_over = ticket.get();
  if (thread->Start(&MonitorThread, handed_over) != platform::kOk) {
    platform::LockGuard guard(client->pause_lock);
    client->monitor_running = false;
    SetMonitorState(client, MonitorState::kStopped);
    return;
  }
  ticket.release();  // the thread owns it now
  client->monitor_thread = std::move(thread);
}

void StopMonitor(ImapClient* client) {
  {
    platform::LockGuard guard(client->pause_lock);
    client->pause_request = false;
  }
  if (client->monitor_running.exchange(false)) {
    client->monitor_wake.Set();
    client->monitor_exit.Wait(kStopMonitorWaitMs);
  }
}

void StopMonitorForDestroy(ImapClient* client) {
  if (client->monitor_running.exchange(false)) {
    client->monitor_wake.Set();
    client->monitor_exit.Wait(kDestroyMonitorWaitMs);
  }
  if (client->monitor_thread && client->monitor_thread->IsStarted()) {
    client->monitor_thread->Join(platform::kWaitForever);
  }
  for (std::unique_ptr<platform::Thread>& old : client->retired_monitors) {
    if (old && old->IsStarted()) old->Join(platform::kWaitForever);
  }
  client->retired_monitors.clear();
}

bool OnMonitorThread(const ImapClient* client) { return client != nullptr && t_monitor_client == client; }

uint32_t BeginCommand(ImapClient* client) {
  if (client->busy.Get() != 0) return kImapBusy;
  if (!client->socket.IsConnected()) {
    StopMonitor(client);
    return kImapNotConnected;
  }
  // The command owns the client from here, whether or not a monitor runs:
  // a second thread's command (the owner's worker and its client's thread)
  // must get 6 rather than interleave its bytes with this one's.
  if (client->busy.Increment() != 1) {
    client->busy.Decrement();
    return kImapBusy;
  }
  if (client->monitor_running.load()) {
    bool acknowledged;
    {
      platform::LockGuard guard(client->pause_lock);
      client->pause_request = true;
      acknowledged = client->monitor_state != MonitorState::kWatching;
      // Any acknowledgement still set is from an earlier pause; the monitor
      // sets a new one under this lock, so it cannot slip in between.
      if (!acknowledged) client->pause_acknowledged.Reset();
    }
    if (!acknowledged) {
      using Clock = std::chrono::steady_clock;
      const int32_t seconds = client->timeout_seconds.load();
      const Clock::time_point deadline =
          Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds > 0 ? seconds : 0) * 2000);
      while (!acknowledged) {
        const int64_t left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (client->pause_acknowledged.Wait(static_cast<uint32_t>(left)) != platform::WaitResult::Signalled) {
          break;
        }
        platform::LockGuard guard(client->pause_lock);
        acknowledged = client->monitor_state != MonitorState::kWatching;
      }
    }
    if (!acknowledged) {
      StopMonitor(client);
      client->busy.Exchange(0);
      return kImapNotConnected;
    }
  }
  // Blocking also when no monitor runs: the socket may still be in the
  // monitor's non-blocking mode, where a long send would fail halfway.
  client->socket.SetNonBlocking(false);
  // The owner's previous results are replaced from here on.
  client->retired_search_result.reset();
  return kImapOk;
}

void EndCommand(ImapClient* client) {
  // The socket stays in blocking mode until the monitor next reads from it
  // (RunMonitorPass switches it): an idle connection then costs no mode
  // switches per command.
  {
    platform::LockGuard guard(client->collected_text_lock);
    std::string().swap(client->collected_text);
  }
  // A buffer the command's FETCH offered and no literal took (the reader
  // is still the command's here).
  client->reader.ForgetReusable();
  // Is anything already waiting for the monitor? What came with the
  // completion is held by the connection's reader; the command's last
  // read found nothing more in the connection.
  const bool waiting = client->monitor_running.load() && client->reader.buffered_length() > 0;
  {
    platform::LockGuard guard(client->pause_lock);
    client->pause_request = false;
  }
  // With something waiting the monitor is woken at once. With nothing, a
  // woken monitor would only find nothing and rest its 10 ms; the paused
  // one wakes within the same 10 ms by itself and watches from then on,
  // and a command that follows at once finds it still parked and goes on
  // without a handshake. (Waking it regardless costs every command a
  // context switch.)
  if (waiting) client->monitor_wake.Set();
  client->busy.Exchange(0);
}

MonitorState CurrentMonitorState(ImapClient* client) {
  platform::LockGuard guard(client->pause_lock);
  return client->monitor_state;
}

}  // namespace wfimap
