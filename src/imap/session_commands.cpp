// The session commands: LOGIN, PROXYAUTH, LOGOUT, NOOP, CLOSE, EXPUNGE.
//
// Where these go beyond the plain formats, and why:
// - LOGIN and PROXYAUTH escape '"' and '\' inside their quoted arguments:
//   a password with a quote or a backslash would otherwise end the string
//   early or be read as an escape, and the login would fail for a valid
//   password (or send the rest as another argument).
// - LOGIN's password never reaches the log: the log gets "--LOGIN--", and
//   with full command logging also the line with the password replaced by
//   a fixed mask. The command buffer is emptied once the line is sent.
#include <cstdio>
#include <cstring>
#include <string>

#include "imap/command_formats.h"
#include "imap/command_issue.h"
#include "imap/imap_client.h"
#include "imap/response_reader.h"

using wfimap::CommandOrder;
using wfimap::FormatCommand;
using wfimap::IssueCommand;
using wfimap::LogText;
using wfimap::RunOperation;

namespace {

uint32_t IssueSimple(ImapClient* client, const char* format) {
  return RunOperation(client, [&]() -> uint32_t {
    return IssueCommand(client, CommandOrder::kFormatThenBegin,
                        [&](uint32_t tag) { return FormatCommand(client, format, tag); });
  });
}

// Disconnects however LOGOUT ends.
class LogoutEnd {
 public:
  explicit LogoutEnd(ImapClient* client) : client_(client) {}
  ~LogoutEnd() {
    wfimap::DisconnectClient(client_);
    platform::LockGuard guard(client_->collected_text_lock);
    std::string().swap(client_->collected_text);
  }
  LogoutEnd(const LogoutEnd&) = delete;
  LogoutEnd& operator=(const LogoutEnd&) = delete;

 private:
  ImapClient* client_;
};

}  // namespace

uint32_t ImapLogin(ImapHandle client, const char* user, const char* password) {
  return RunOperation(client, [&]() -> uint32_t {
    if (user == nullptr || password == nullptr) return kImapBadArgument;
    if (!wfimap::FreeOfLineBreaks({user, password})) return kImapBadArgument;
    const std::string quoted_user = wfimap::EscapeQuoted(user);
    const std::string quoted_password = wfimap::EscapeQuoted(password);
    const uint32_t result = IssueCommand(
        client, CommandOrder::kFormatThenBegin,
        [&](uint32_t tag) {
          return FormatCommand(client, wfimap::kLoginFormat, tag, quoted_user.c_str(), quoted_password.c_str());
        },
        [&](uint32_t tag) {
          LogText(client, "--LOGIN--");
          if (client->full_command_log != 0) {
            std::string masked(wfimap::kCommandBufferSize + 1, '\0');
            std::snprintf(&masked[0], masked.size(), wfimap::kLoginFormat, tag, quoted_user.c_str(),
                          wfimap::kPasswordMask);
            LogText(client, masked.c_str());
          }
        });
    std::memset(client->command_buffer, 0, sizeof(client->command_buffer));
    return result;
  });
}

uint32_t ImapProxyAuth(ImapHandle client, const char* user, const char* second_user) {
  return RunOperation(client, [&]() -> uint32_t {
    if (user == nullptr) return kImapBadArgument;
    if (!wfimap::FreeOfLineBreaks({user, second_user})) return kImapBadArgument;
    const std::string quoted_user = wfimap::EscapeQuoted(user);
    const std::string quoted_second = second_user != nullptr ? wfimap::EscapeQuoted(second_user) : std::string();
    return IssueCommand(
        client, CommandOrder::kFormatThenBegin,
        [&](uint32_t tag) {
          return second_user != nullptr ? FormatCommand(client, wfimap::kProxyAuthFormat, tag, quoted_user.c_str(),
                                                        quoted_second.c_str())
                                        : FormatCommand(client, wfimap::kProxyAuthOneUserFormat, tag,
                                                        quoted_user.c_str());
        },
        [&](uint32_t) {
          LogText(client, client->command_buffer);
          if (client->full_command_log != 0) LogText(client, client->command_buffer);
        });
  });
}

uint32_t ImapLogout(ImapHandle client) {
  return RunOperation(client, [&]() -> uint32_t {
    const uint32_t tag = wfimap::TakeTag(client);
    if (!FormatCommand(client, wfimap::kLogoutFormat, tag)) return kImapBadArgument;
    if (const uint32_t begun = wfimap::BeginCommand(client)) return begun;
    LogoutEnd end(client);
    // No monitor may read the BYE and the completion, nor outlive the
    // connection.
    wfimap::StopMonitor(client);
    LogText(client, client->command_buffer);
    if (const uint32_t failed = wfimap::SendCommandBuffer(client)) return failed;
    char completion[wfimap::kCompletionLineSize + 1];
    if (const uint32_t waited = wfimap::WaitForCompletion(client, &client->reader, tag, completion)) return waited;
    return wfimap::CheckCompletion(client, completion);
  });
}

uint32_t ImapNoop(ImapHandle client) { return IssueSimple(client, wfimap::kNoopFormat); }

uint32_t ImapClose(ImapHandle client) { return IssueSimple(client, wfimap::kCloseFormat); }

uint32_t ImapExpunge(ImapHandle client) { return IssueSimple(client, wfimap::kExpungeFormat); }
