// The engine monitor thread. See monitor.h: only the stop side exists yet.
#include "imap/monitor.h"

#include "imap/client_record.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace wfimap {

void StartMonitor(ImapClient* client) {
  // Still to come here: StopMonitor; set the running flag, reset the exit
  // event, switch the socket to non-blocking mode; start MonitorThread
  // one priority step below normal.
  (void)client;
}

void StopMonitor(ImapClient* client) {
  {
    platform::LockGuard guard(client->pause_lock);
    client->pause_request = false;
  }
  if (client->monitor_running.exchange(false)) {
    client->monitor_exit.Wait(kStopMonitorWaitMs);
  }
}

void StopMonitorForDestroy(ImapClient* client) {
  if (client->monitor_running.exchange(false)) {
    client->monitor_exit.Wait(kDestroyMonitorWaitMs);
  }
  if (client->monitor_thread.IsStarted()) client->monitor_thread.Join(platform::kWaitForever);
}

bool OnMonitorThread(const ImapClient* client) {
  return client->monitor_thread.IsStarted() && client->monitor_thread.id() == platform::CurrentThreadId();
}

}  // namespace wfimap
