// The engine monitor thread: start, stop, and the test of
// which thread runs.
//
// SEAM: the monitor thread itself is a later task. StartMonitor does not
// start anything yet, so a connected client has no monitor and commands
// run without the pause handshake (BeginCommand step 3). StopMonitor and
// the destruction stop are complete and already work for a running
// monitor, so the monitor thread's task only fills in StartMonitor,
// MonitorThread and the handshake (BeginCommand/EndCommand) in monitor.cpp.
#pragma once

#include <cstdint>

struct ImapClient;

namespace wfimap {

constexpr uint32_t kStopMonitorWaitMs = 10000;
constexpr uint32_t kDestroyMonitorWaitMs = 1010;

// The monitor thread is not started yet; ImapConnect calls this after the
// greeting, where it will start it.
void StartMonitor(ImapClient* client);

// Clears the pause request; if the monitor runs, clears its running flag
// and waits up to 10,000 ms for its exit event.
void StopMonitor(ImapClient* client);

// ImapDestroyClient's stop: running flag cleared, up to 1,010 ms for the
// exit event, then the thread is joined (it must not outlive the client;
// the socket is already closed, so it ends within one poll).
void StopMonitorForDestroy(ImapClient* client);

// True on the client's monitor thread.
bool OnMonitorThread(const ImapClient* client);

}  // namespace wfimap
