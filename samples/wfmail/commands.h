// What wfmail does once it is logged in: one row of the table in
// commands.cpp per command. A new command is a function of its own file
// and a row here; it gets the logged-in session and returns the program's
// exit code.
#pragma once

#include <windows.h>

#include <string>

namespace wfmail {

class Console;
class EventPrinter;
class Session;
struct Options;

struct CommandContext {
  Session& session;
  const Options& options;
  Console& console;
  HANDLE stop;  // signalled by Ctrl+C
  EventPrinter& printer;  // prints the notifications; a command may divert them
};

struct Command {
  const char* name;
  const char* summary;
  int (*run)(CommandContext& context);
};

// The rows, for the usage text.
struct CommandList {
  const Command* begin() const;
  const Command* end() const;
};
CommandList Commands();
const Command& DefaultCommand();
// The row named `name`, or null.
const Command* FindCommand(const std::wstring& name);

// Selects --mailbox and prints how it went; false when it failed.
bool SelectForCommand(CommandContext& context);

// The commands themselves.
int RunWatch(CommandContext& context);
int RunMailboxes(CommandContext& context);
int RunEnvelopes(CommandContext& context);
int RunDownload(CommandContext& context);
int RunStructure(CommandContext& context);

// Exit codes of the program.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitNoComponent = 2;
constexpr int kExitNoSession = 3;
constexpr int kExitCommandFailed = 4;

}  // namespace wfmail
