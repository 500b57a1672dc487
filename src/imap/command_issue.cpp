// Command issuing (see command_issue.h).
#include "imap/command_issue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "imap/response_reader.h"
#include "platform/socket.h"

namespace wfimap {

uint32_t TakeTag(ImapClient* client) {
  client->last_error_text.reset();
  // A new client's first command gets 100; the number is spent even if formatting then fails.
  return client->next_tag++;
}

bool FreeOfLineBreaks(std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    if (text != nullptr && std::strpbrk(text, "\r\n") != nullptr) return false;
  }
  return true;
}

bool FormatCommand(ImapClient* client, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(client->command_buffer, kCommandBufferSize + 1, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs, without its NUL: 6,000 still fits, 6,001
  // means the text was cut.
  if (length < 0 || static_cast<size_t>(length) > kCommandBufferSize) {
    client->command_buffer[0] = '\0';
    return false;
  }
  return true;
}

std::string EscapeQuoted(const char* text) {
  std::string escaped;
  escaped.reserve(std::strlen(text));
  for (const char* p = text; *p != '\0'; ++p) {
    // The backslash goes in ahead of the character it escapes, so a"b becomes a\"b.
    if (*p == '"' || *p == '\\') escaped.push_back('\\');
    escaped.push_back(*p);
  }
  return escaped;
}

void DisconnectClient(ImapClient* client) {
  StopMonitor(client);
  client->socket.Close();
  client->busy.Exchange(0);
}

uint32_t SendCommandBuffer(ImapClient* client) {
  const int length = static_cast<int>(std::strlen(client->command_buffer));
  // A partial send counts as failed, and so does an empty buffer.
  if (client->socket.Send(client->command_buffer, length) == length && length > 0) return kImapOk;
  // Read before DisconnectClient, whose socket calls could replace the last error.
  int error = platform::LastSocketError();
  // Returning 0 would tell SendAndComplete that the line went out, and it would wait for a
  // completion.
  if (error == 0) error = platform::kWsaENotConn;
  DisconnectClient(client);
  return static_cast<uint32_t>(error);
}


}  // namespace wfimap
