// Command issuing: the one sequence every command goes through.
//
//   take a tag -> format into the command buffer -> BeginCommand (pause the
//   monitor) -> log -> send -> WaitForCompletion -> EndCommand ->
//   CheckCompletion
//
// Commands differ only in where the tag and the formatting fall relative
// to BeginCommand (CommandOrder), which decides whether a busy client uses
// up a tag. Every way out after a successful BeginCommand passes through
// EndCommand or a disconnect, so a failed command never leaves the client
// busy.
//
// Bounds and refusals (all result 5, nothing sent):
// - a formatted command longer than the command buffer (6,000 characters):
//   refused rather than cut or overrun;
// - a CR or LF in any argument that goes into the command line: it would
//   end the command early and let the rest act as a command of its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>

#include "imap/client_record.h"
#include "imap/client_registry.h"
#include "imap/monitor.h"
#include "imap/response_reader.h"

namespace wfimap {

enum class CommandOrder {
  kFormatThenBegin,  // tag, format, BeginCommand (most commands)
  kTagBeginFormat,   // tag, BeginCommand, format (CREATE, DELETE, RENAME, STORE)
  kBeginTagFormat,   // BeginCommand, tag, format (SEARCH, FETCH: a busy client keeps its tags)
};

// Frees the last error text; returns the next tag and moves it on (it
// wraps after 4294967295).
uint32_t TakeTag(ImapClient* client);

// True when none of the texts (null ones allowed) holds a CR or an LF.
bool FreeOfLineBreaks(std::initializer_list<const char*> texts);

// printf into the command buffer. False, with the buffer emptied, when
// the result would not fit.
bool FormatCommand(ImapClient* client, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The text of a quoted string: every '"' and '\' escaped with a '\', so
// that any user name or password (spaces, quotes, backslashes) reaches the
// server as it is.
std::string EscapeQuoted(const char* text);

// The client's disconnect (ImapDisconnect without the handle check):
// monitor stopped, socket closed, busy flag cleared.
void DisconnectClient(ImapClient* client);

// Sends the line in the command buffer; after a failed send the client is
// disconnected and the platform's socket error is returned. 0 on success.
uint32_t SendCommandBuffer(ImapClient* client);

// Ends the command through EndCommand unless it was let go of (a
// disconnect already ended it).
class CommandScope {
 public:
  explicit CommandScope(ImapClient* client) : client_(client) {}
  ~CommandScope() {
    if (client_ != nullptr) EndCommand(client_);
  }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;
  void End() {
    if (client_ != nullptr) EndCommand(client_);
    client_ = nullptr;
  }
  void Release() { client_ = nullptr; }

 private:
  ImapClient* client_;
};

// The steps after BeginCommand and the log: send, wait for the tagged
// completion, `completed()` (while the command still owns the client, so
// no monitor changes what it reads), EndCommand, classify. `scope` is the
// command's.
template <typename Completed>
uint32_t SendAndComplete(ImapClient* client, uint32_t tag, CommandScope& scope, Completed&& completed) {
  if (const uint32_t failed = SendCommandBuffer(client)) {
    scope.Release();  // the disconnect ended the command
    return failed;
  }
  char completion[kCompletionLineSize + 1];
  const uint32_t waited = WaitForCompletion(client, &client->reader, tag, completion);
  if (waited == 0) completed();
  scope.End();
  if (waited != 0) return waited;
  return CheckCompletion(client, completion);
}

// The common sequence. `format(tag)` formats into the command buffer and
// answers whether it fit; `log(tag)` writes the command line to the log;
// `completed()` runs once the completion has come, before EndCommand.
template <typename Format, typename Log, typename Completed>
uint32_t IssueCommand(ImapClient* client, CommandOrder order, Format&& format, Log&& log, Completed&& completed) {
  uint32_t tag = 0;
  if (order != CommandOrder::kBeginTagFormat) tag = TakeTag(client);
  if (order == CommandOrder::kFormatThenBegin && !format(tag)) return kImapBadArgument;
  if (const uint32_t begun = BeginCommand(client)) return begun;
  CommandScope scope(client);
  if (order == CommandOrder::kBeginTagFormat) tag = TakeTag(client);
  if (order != CommandOrder::kFormatThenBegin && !format(tag)) return kImapBadArgument;
  log(tag);
  return SendAndComplete(client, tag, scope, completed);
}

template <typename Format, typename Log>
uint32_t IssueCommand(ImapClient* client, CommandOrder order, Format&& format, Log&& log) {
  return IssueCommand(client, order, static_cast<Format&&>(format), static_cast<Log&&>(log), [] {});
}

// As above, logging the command line itself.
template <typename Format>
uint32_t IssueCommand(ImapClient* client, CommandOrder order, Format&& format) {
  return IssueCommand(client, order, static_cast<Format&&>(format),
                      [client](uint32_t) { LogText(client, client->command_buffer); });
}

// A handle operation's frame: the handle check (5), and no exception out
// of the engine (memory: 7; anything else: 10).
template <typename Body>
uint32_t RunOperation(ImapClient* client, Body&& body) {
  if (!IsLiveClient(client)) return kImapBadArgument;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kImapOutOfMemory;
  } catch (...) {
    return kImapLineFailed;
  }
}

}  // namespace wfimap
