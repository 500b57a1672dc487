// ImapConnect: the connect operation of the handle interface, with the
// greeting.
//
// Beyond connecting and reading the greeting, and why:
// - The command buffer is emptied before the greeting is read, so a failed
//   read never logs an earlier command (a LOGIN line holds the password).
// - What the greeting's receive brought after the greeting's CRLF (a
//   server may send more lines at once) goes to the connection's reader,
//   for the first read after the greeting, not dropped.
// - A greeting longer than the 6,000-character command buffer is cut
//   there; the rest of that line is read and dropped, so that it never
//   shows up later as a line of its own.
// - The greeting has the time-out from its first byte to its CRLF, the
//   part dropped past the command buffer included: a server that trickles
//   it cannot hold the connect beyond that (each receive's own time-out
//   starts again after every byte).
// - A greeting whose receive broke off before its CRLF counts as no
//   greeting. The result says why: 10060 when the server fell silent for
//   the time-out, the socket's error when it failed (10054 for a reset),
//   and 10057 when the server closed the connection (Winsock has no error
//   for a peer's orderly close, a receive just gives 0 bytes; 10057 is
//   its number for a socket that is no longer connected, where 10058
//   would mean that this side had shut it down; sends report a closed
//   connection the same way). The secure channel's line receive gives no
//   reason: its failure counts as no greeting in time, 10060.
// - A failed greeting read closes the connection, so a failed ImapConnect
//   always leaves the client disconnected.
// - A null host text gives 5 before anything happens.
#include <cstdio>
#include <cstring>

#include "imap/client_record.h"
#include "imap/client_registry.h"
#include "imap/imap_client.h"
#include "imap/line_reader.h"
#include "imap/monitor.h"
#include "imap/span_timer.h"
#include "platform/error.h"
#include "platform/socket.h"

namespace {

using wfimap::kCommandBufferSize;
using wfimap::LogFormat;
using wfimap::LogText;

uint32_t TimeoutMilliseconds(int32_t seconds) {
  if (seconds <= 0) return 0;  // the socket options' "no time-out"
  uint64_t ms = static_cast<uint64_t>(seconds) * 1000;
  return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

// Index just past the first CRLF of text[0, length), or -1. A CR that
// ended the previous piece counts when text starts with LF.
int PastLineEnd(const char* text, int length, bool previous_was_cr) {
  if (previous_was_cr && length > 0 && text[0] == '\n') return 1;
  for (int i = 0; i + 1 < length; ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') return i + 2;
  }
  return -1;
}

// Reads and drops the rest of a greeting line that did not fit the command
// buffer; what follows its CRLF goes to the connection's reader.
void DropRestOfLine(ImapClient* client, bool previous_was_cr, uint32_t generation, wfimap::SpanTimer& line) {
  char scratch[wfimap::kReceiveChunk + 1];
  size_t dropped = 0;
  while (dropped < wfimap::kMaxLineLength) {
    int got = client->socket.ReceiveLine(scratch, static_cast<int>(wfimap::kReceiveChunk), &line);
    if (got < 1) return;  // a closed or silent connection shows with the next read
    if (got > static_cast<int>(wfimap::kReceiveChunk)) got = static_cast<int>(wfimap::kReceiveChunk);
    wfimap::SpacesForNuls(scratch, static_cast<size_t>(got));
    int past = PastLineEnd(scratch, got, previous_was_cr);
    if (past >= 0) {
      client->reader.AddReceived(scratch + past, static_cast<size_t>(got - past), generation);
      return;
    }
    previous_was_cr = scratch[got - 1] == '\r';
    dropped += static_cast<size_t>(got);
  }
}

// Reads the greeting into the command buffer, without its CRLF. Returns the
// ReceiveLine result: below 1 when no greeting came.
int ReadGreeting(ImapClient* client) {
  char* buffer = client->command_buffer;
  buffer[0] = '\0';
  platform::SetLastSocketError(0);
  const uint32_t generation = client->socket.generation();
  const bool secure = client->socket.SecureActive();
  wfimap::SpanTimer line(wfimap::SpanMsFromSeconds(client->timeout_seconds.load()));
  int got = client->socket.ReceiveLine(buffer, static_cast<int>(kCommandBufferSize), &line);
  if (got < 1) return got;
  if (got > static_cast<int>(kCommandBufferSize)) got = static_cast<int>(kCommandBufferSize);
  buffer[got] = '\0';
  wfimap::SpacesForNuls(buffer, static_cast<size_t>(got));

  int past = PastLineEnd(buffer, got, false);
  if (past >= 0) {
    client->reader.AddReceived(buffer + past, static_cast<size_t>(got - past), generation);
    buffer[past - 2] = '\0';
    return got;
  }
  if (got == static_cast<int>(kCommandBufferSize)) {
    // Cut to the command buffer; a CR at the cut is the line end's half.
    bool cr = buffer[got - 1] == '\r';
    if (cr) buffer[got - 1] = '\0';
    DropRestOfLine(client, cr, generation, line);
    // A connection that died while the rest was dropped gave no greeting.
    return client->socket.IsConnected() ? got : -1;
  }
  // The add-on's line receive may hand the line over without its CRLF;
  // the plain receive only stops short of one when the rest did not come.
  if (secure) return got;
  return -1;
}

uint32_t Connect(ImapClient* client, const char* host, int32_t port) {
  wfimap::StopMonitor(client);
  LogText(client, "Connecting to:");
  LogText(client, host);

  client->secure_error = 0;
  int result = client->socket.Connect(host, TimeoutMilliseconds(client->timeout_seconds.load()), port);
  client->secure_error = static_cast<uint32_t>(client->socket.SecureError());
  if (result != 0) {
    char message[80];
    switch (result) {
      case platform::kWsaEConnRefused:
        std::snprintf(message, sizeof(message), "10061 Connection Refused.");
        break;
      case platform::kWsaEAddrNotAvail:
        std::snprintf(message, sizeof(message), "10049 Address Not Available.");
        break;
      case ImapSocket::kConnectFault:
        std::snprintf(message, sizeof(message), "Unexpected Error.");
        break;
      case kImapSecureChannelFailed:
        std::snprintf(message, sizeof(message), "%i SSL Error See SSLError Object.",
                      static_cast<int>(client->secure_error));
        break;
      default:
        std::snprintf(message, sizeof(message), "Error Connecting to server.");
        break;
    }
    wfimap::SetLastErrorText(client, message);
    LogText(client, message);
    return static_cast<uint32_t>(result);
  }

  LogText(client, "Connect returns 0, Getting response.");
  if (ReadGreeting(client) < 1) {
    const int error = platform::LastSocketError();
    LogFormat(client, "Error getting response from server %i", error);
    LogText(client, client->command_buffer);
    client->socket.Close();
    if (error != 0) return static_cast<uint32_t>(error);
    // A plain receive that failed without a number met the server's close;
    // the add-on's line receive gives no reason: no greeting in time.
    return static_cast<uint32_t>(client->socket.SecureActive() ? platform::kWsaETimedOut : platform::kWsaENotConn);
  }
  LogText(client, "Server response:");
  LogText(client, client->command_buffer);
  // The greeting is not interpreted.
  wfimap::StartMonitor(client);
  client->busy.Exchange(0);
  return kImapOk;
}

}  // namespace

uint32_t ImapConnect(ImapHandle client, const char* host, int32_t port) {
  if (!wfimap::IsLiveClient(client)) return kImapBadArgument;
  if (host == nullptr) return kImapBadArgument;
  try {
    return Connect(client, host, port);
  } catch (...) {
    client->socket.Close();
    wfimap::SetLastErrorText(client, "Unexpected Error.");
    LogText(client, "Unexpected Error.");
    return kImapNoCompletion;
  }
}
