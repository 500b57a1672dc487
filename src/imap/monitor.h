// The engine monitor thread and the pause handshake of commands.
//
// Between commands the monitor watches the socket and routes whatever the
// server sends unasked through the response reader (DispatchLine), so the
// owner gets status events without polling. A command brackets its socket
// traffic with BeginCommand / EndCommand: BeginCommand asks the monitor to
// pause and returns once it is sure the monitor no longer reads the
// socket; EndCommand lets it go on.
//
// The handshake: the pause request is a flag under the pause lock; the
// monitor's state (below) is kept under the same lock, so BeginCommand
// sees at once whether the monitor can touch the socket. Only a monitor
// that is actively polling or reading (watching) has to be waited for,
// through the pause-acknowledged event; a monitor that rests between
// polls, is paused already or has stopped re-checks the request under the
// lock before it touches the socket again, so the command goes on at
// once, without waking it. The monitor's waits (between polls, while
// paused) are waits on the wake event with 10 ms as the upper bound; a
// stop, or a released pause with data already waiting, wakes them at once.
//
// The monitor reads through the connection's reader, as commands do, so
// bytes it has received but not consumed (a partial line, lines left when
// a pause cut a pass short) are simply there for the next pass or the
// next command. Its thread has a cancel check: every read on it gives up
// as soon as it is no longer current, so a stopped monitor lets go of the
// connection promptly and never touches the reader once a command or a
// reconnect may have taken it over.
#pragma once

#include <cstdint>

struct ImapClient;

namespace wfimap {

constexpr uint32_t kStopMonitorWaitMs = 10000;
constexpr uint32_t kDestroyMonitorWaitMs = 1010;
// How long a reconnect waits for the old monitor thread to end after it
// signalled its exit, before setting it aside.
constexpr uint32_t kRetireGraceMs = 200;
// Upper bound of each of the monitor's waits, between polls and while
// paused.
constexpr uint32_t kMonitorWaitMs = 10;

// kWatching: may poll or read the socket at any moment. kResting: waits
// between polls and checks the pause request before it touches the socket
// again. kPaused: waits for the request to be cleared. kStopped: no
// monitor, or one that is ending and will not touch the socket again.
enum class MonitorState { kStopped, kWatching, kResting, kPaused };
const char* MonitorStateName(MonitorState state);

// Called by ImapConnect after the greeting: StopMonitor, then a new
// monitor thread over the (non-blocking) socket. Without a thread (the
// platform refused one) commands simply run without the pause.
void StartMonitor(ImapClient* client);

// Clears the pause request; if the monitor runs, clears its running flag,
// wakes it and waits up to 10,000 ms for its exit event.
void StopMonitor(ImapClient* client);

// ImapDestroyClient's stop: running flag cleared, up to 1,010 ms for the
// exit event, then every monitor thread this client started is joined, so
// that none outlives the client (the socket is already closed and the
// monitor's reads give up once it is not current, so they end promptly).
void StopMonitorForDestroy(ImapClient* client);

// True on a monitor thread of this client.
bool OnMonitorThread(const ImapClient* client);

// 0, 6 (a command is in progress) or 8 (not connected, or the monitor did
// not pause within time-out x 2,000 ms: it is then stopped). On 0 the
// socket is in blocking mode and the command owns it; every 0 must be
// followed by EndCommand or a disconnect.
uint32_t BeginCommand(ImapClient* client);
// Collected text freed, pause request cleared (waking the monitor at once
// when something already waits to be read), busy flag cleared. The
// monitor puts the socket back into non-blocking mode when it next reads.
void EndCommand(ImapClient* client);

// The monitor's state, for tests.
MonitorState CurrentMonitorState(ImapClient* client);

}  // namespace wfimap
