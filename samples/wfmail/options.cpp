/*
 * Turns the environment and the command line into one Options value. ParseOptions works in layers:
 * the defaults in Options stand first, the WF_IMAP_ variables come next, and arguments read from
 * left to right replace those, so the later source wins. Numbers pass through ParseNumber, which
 * leaves its target untouched on failure. PrintUsage stands apart and lists whatever Commands()
 * holds.
 */
#include "options.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "commands.h"

namespace wfmail {
namespace {

// On success the call returns the length without the terminator; for a buffer that is too small it
// returns the size needed, here more than 511. So a value of 511 characters is returned, while a
// longer, empty or unset one gives an empty string.
std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[512];
  const DWORD length = GetEnvironmentVariableW(name, buffer, ARRAYSIZE(buffer));
  return length > 0 && length < ARRAYSIZE(buffer) ? std::wstring(buffer, length) : std::wstring();
}

// A whole decimal number from min to max.
bool ParseNumber(const wchar_t* text, long min, long max, long& out) {
  wchar_t* end = nullptr;
  const long value = std::wcstol(text, &end, 10);
  // end == text catches text without digits, and *end catches trailing characters: "143x" stops at
  // the x and fails.
  if (end == text || *end != L'\0' || value < min || value > max) return false;
  out = value;
  return true;
}

bool ParsePort(const std::wstring& text, long& out) {
  if (ParseNumber(text.c_str(), 1, 65535, out)) return true;
  std::fprintf(stderr, "wfmail: %ls is not a port number\n", text.c_str());
  return false;
}

}  // namespace

bool ParseOptions(int argc, wchar_t** argv, Options& out) {
  const std::wstring host = Environment(L"WF_IMAP_HOST");
  const std::wstring port = Environment(L"WF_IMAP_PORT");
  if (!host.empty()) out.host = host;
  // A bad WF_IMAP_PORT ends parsing here, even if the command line goes on to give a valid port.
  if (!port.empty() && !ParsePort(port, out.port)) return false;
  out.user = Environment(L"WF_IMAP_USER");
  out.password = Environment(L"WF_IMAP_PASSWORD");

  int next = 1;
  // Only the first argument can name a command. When it names none, next stays at 1 and the loop
  // below reads that argument as an option or as HOST.
  out.command = next < argc ? FindCommand(argv[next]) : nullptr;
  if (out.command) {
    ++next;
  } else {
    out.command = &DefaultCommand();
  }

  int positional = 0;
  for (; next < argc; ++next) {
    const std::wstring argument = argv[next];
    // An option that needs a value but comes last matches none of the value branches and ends in
    // the error for a leading "--".
    const bool has_value = next + 1 < argc;
    if (argument == L"--noops" && has_value) {
      if (!ParseNumber(argv[++next], 0, 1000000, out.noops)) return false;
    } else if (argument == L"--every" && has_value) {
      if (!ParseNumber(argv[++next], 0, 3600000, out.every_ms)) return false;
    } else if (argument == L"--message" && has_value) {
      if (!ParseNumber(argv[++next], 1, 0x7FFFFFFF, out.message)) return false;
    } else if (argument == L"--save" && has_value) {
      out.save_directory = argv[++next];
    } else if (argument == L"--mailbox" && has_value) {
      out.mailbox = argv[++next];
    } else if (argument == L"--log" && has_value) {
      out.log_file = argv[++next];
    } else if (argument == L"--tls") {
      out.tls = true;
    } else if (argument.compare(0, 2, L"--") == 0) {
      std::fprintf(stderr, "wfmail: unknown option or missing value: %ls\n", argument.c_str());
      return false;
    } else {
      // Options do not advance the count, so in "HOST --tls 993" the 993 is still case 1, the
      // port.
      switch (positional++) {
        case 0: out.host = argument; break;
        case 1: if (!ParsePort(argument, out.port)) return false; break;
        case 2: out.user = argument; break;
        case 3: out.password = argument; break;
        default:
          std::fprintf(stderr, "wfmail: too many arguments\n");
          return false;
      }
    }
  }
  if (out.user.empty()) {
    std::fprintf(stderr, "wfmail: no user: give USER or set WF_IMAP_USER\n");
    return false;
  }
  return true;
}

void PrintUsage() {
  std::fprintf(stderr,
               "usage: wfmail [COMMAND] [OPTIONS] [HOST [PORT [USER [PASSWORD]]]]\n"
               "Connects to HOST:PORT, logs in as USER and runs COMMAND (default: %s).\n"
               "Missing arguments come from WF_IMAP_HOST, WF_IMAP_PORT, WF_IMAP_USER and\n"
               "WF_IMAP_PASSWORD, else 127.0.0.1 and 143.\n"
               "commands:\n",
               DefaultCommand().name);
  for (const Command& command : Commands()) std::fprintf(stderr, "  %-9s %s\n", command.name, command.summary);
  std::fprintf(stderr,
               "options:\n"
               "  --mailbox NAME  the mailbox to select (default INBOX)\n"
               "  --noops N       NOOPs to send while watching (default 5)\n"
               "  --every MS      milliseconds to wait before each NOOP (default 1000)\n"
               "  --message N     the message download and structure fetch (default 1)\n"
               "  --save DIR      where download saves the attachments\n"
               "  --log FILE      the component's log file\n"
               "  --tls           implicit TLS through wfsecure.dll (give the TLS PORT, 993)\n"
               "Ctrl+C ends the watch early; the session still logs out.\n");
}

}  // namespace wfmail
