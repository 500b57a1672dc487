// The command line of wfmail:
//
//   wfmail [COMMAND] [OPTIONS] [HOST [PORT [USER [PASSWORD]]]]
//
// A missing HOST, PORT, USER or PASSWORD is taken from WF_IMAP_HOST,
// WF_IMAP_PORT, WF_IMAP_USER and WF_IMAP_PASSWORD (what tools/with-dovecot.sh
// gives its command), else 127.0.0.1 and 143; a missing user means no login
// can be made. Prefer the environment for a password: a command line is
// visible to every process of the machine.
#pragma once

#include <string>

namespace wfmail {

struct Command;

struct Options {
  const Command* command = nullptr;
  std::wstring host = L"127.0.0.1";
  long port = 143;
  std::wstring user;
  std::wstring password;
  std::wstring mailbox = L"INBOX";
  std::wstring log_file;  // the component's log; empty: none
  long noops = 5;         // NOOPs the watch sends
  long every_ms = 1000;   // pause before each NOOP
  long message = 1;       // the message download and structure fetch
  std::wstring save_directory;  // where download saves the attachments; empty: nowhere
  bool tls = false;       // over implicit TLS through the secure-channel add-on
};

// False, with the reason on stderr, when the command line is wrong.
bool ParseOptions(int argc, wchar_t** argv, Options& out);
void PrintUsage();

}  // namespace wfmail
