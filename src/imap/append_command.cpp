// APPEND: the command line announces the message as a literal, the
// server invites it with a continuation ("+"), then the message follows.
//
// The message is sent only after the invitation has come. Sent at once,
// as some clients do, it would be read by a server that refuses the
// APPEND (no such mailbox, over quota) as a series of commands of its
// own: message text must never become commands. So the engine waits, with
// the client's time-out, for the first line that decides: a continuation
// sends the message; the command's own tagged line (the server refused
// without inviting) ends the command with 2, the line kept as the last
// error text; untagged lines that come first are routed as usual.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "imap/command_formats.h"
#include "imap/command_issue.h"
#include "imap/imap_client.h"
#include "imap/response_reader.h"
#include "platform/socket.h"

using wfimap::RunOperation;

namespace {

constexpr size_t kShortestMessage = 6;
// The message goes out in pieces of this size, so no single send is
// asked to take more than a blocking socket handles in one go.
constexpr size_t kMessageSendPiece = size_t(1) << 20;

bool AppendToCommand(ImapClient* client, const char* text) {
  const size_t used = std::strlen(client->command_buffer);
  const size_t adding = std::strlen(text);
  if (adding > wfimap::kCommandBufferSize - used) {
    client->command_buffer[0] = '\0';
    return false;
  }
  std::memcpy(client->command_buffer + used, text, adding + 1);
  return true;
}

// The command line: mailbox (by the mailbox rule), flags and one space
// when given, date and one space when given and not empty, the literal's
// size and CRLF.
bool FormatAppend(ImapClient* client, uint32_t tag, const char* mailbox, const char* flags, const char* date,
                  size_t message_length) {
  if (!wfimap::FormatCommand(client, wfimap::QuotedOrBare(wfimap::kAppendFormat, mailbox), tag, mailbox)) {
    return false;
  }
  if (flags != nullptr && (!AppendToCommand(client, flags) || !AppendToCommand(client, " "))) return false;
  if (date != nullptr && *date != '\0' && (!AppendToCommand(client, date) || !AppendToCommand(client, " "))) {
    return false;
  }
  char size[24];
  std::snprintf(size, sizeof(size), "{%u}\r\n", static_cast<unsigned>(message_length));
  return AppendToCommand(client, size);
}

bool IsOwnTaggedLine(const char* line, uint32_t tag) {
  char tag_text[16];
  const int length = std::snprintf(tag_text, sizeof(tag_text), "%u ", static_cast<unsigned>(tag));
  return std::strncmp(line, tag_text, static_cast<size_t>(length)) == 0;
}

// 0 once the server has invited the message; 2 when it answered the
// command without an invitation; the failed read's result when nothing
// decided (10060 for the time-out); 10 when lines could not be handled.
uint32_t AwaitInvitation(ImapClient* client, uint32_t tag) {
  LineReader* reader = &client->reader;
  for (;;) {
    wfbase::ByteText line = reader->ReadLine(client->timeout_seconds.load());
    if (!line) return reader->NoLineResult();
    if (line.get()[0] == '+') return kImapOk;
    if (IsOwnTaggedLine(line.get(), tag)) {
      wfimap::SetLastErrorText(client, line.get());
      return kImapBad;
    }
    if (wfimap::DispatchLine(client, &line, reader) == -1) return kImapLineFailed;
  }
}

bool SendWhole(ImapClient* client, const char* bytes, size_t length) {
  return client->socket.Send(bytes, static_cast<int>(length)) == static_cast<int>(length);
}

// The message's last piece with the CRLF that ends the command, in one
// send: a send of its own for the CRLF would be a second small write,
// which waits ~40 ms for a server that delays its acknowledgements. Only
// that piece (at most kMessageSendPiece bytes) is copied, so a message of
// any size costs at most one piece of memory more. (No gather send: the
// Windows backend keeps to Winsock 1.1, and the secure channel's table
// has a single send entry.) Should that copy not be had, the CRLF goes
// in a send of its own.
bool SendLastPiece(ImapClient* client, const char* piece, size_t length) {
  std::string with_crlf;
  try {
    with_crlf.reserve(length + 2);
  } catch (const std::bad_alloc&) {
    return SendWhole(client, piece, length) && SendWhole(client, "\r\n", 2);
  }
  with_crlf.assign(piece, length);
  with_crlf.append("\r\n", 2);
  return SendWhole(client, with_crlf.data(), with_crlf.size());
}

uint32_t SendMessage(ImapClient* client, const char* message, size_t length) {
  // Whole pieces first, then the rest (a whole piece when none is left
  // over; length is at least kShortestMessage) with the CRLF.
  const size_t last = length % kMessageSendPiece != 0 ? length % kMessageSendPiece : kMessageSendPiece;
  bool sent = true;
  for (size_t at = 0; sent && at < length - last; at += kMessageSendPiece) {
    sent = SendWhole(client, message + at, kMessageSendPiece);
  }
  if (sent && SendLastPiece(client, message + length - last, last)) return kImapOk;
  int error = platform::LastSocketError();
  if (error == 0) error = platform::kWsaENotConn;
  wfimap::DisconnectClient(client);
  return static_cast<uint32_t>(error);
}

}  // namespace

uint32_t ImapAppend(ImapHandle client, const char* mailbox, const char* flags, const char* date,
                    const char* message) {
  return RunOperation(client, [&]() -> uint32_t {
    if (mailbox == nullptr || message == nullptr) return kImapBadArgument;
    if (!wfimap::FreeOfLineBreaks({mailbox, flags, date})) return kImapBadArgument;
    const size_t length = std::strlen(message);
    // The literal's size goes out as a 32-bit number.
    if (length < kShortestMessage || length > 0xFFFFFFFFu) return kImapBadArgument;

    const uint32_t tag = wfimap::TakeTag(client);
    if (!FormatAppend(client, tag, mailbox, flags, date, length)) return kImapBadArgument;
    if (const uint32_t begun = wfimap::BeginCommand(client)) return begun;
    wfimap::CommandScope scope(client);
    wfimap::LogText(client, client->command_buffer);
    if (const uint32_t failed = wfimap::SendCommandBuffer(client)) {
      scope.Release();
      return failed;
    }
    if (const uint32_t refused = AwaitInvitation(client, tag)) return refused;
    if (const uint32_t failed = SendMessage(client, message, length)) {
      scope.Release();
      return failed;
    }
    char completion[wfimap::kCompletionLineSize + 1];
    const uint32_t waited = wfimap::WaitForCompletion(client, &client->reader, tag, completion);
    scope.End();
    if (waited != 0) return waited;
    return wfimap::CheckCompletion(client, completion);
  });
}
