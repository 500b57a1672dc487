/*
 * Maps command names to the functions that run them. One constant table feeds the usage text, the
 * default choice and the lookup by name, so these cannot disagree. The pointers and references
 * handed out point into that table and stay valid for the program's life.
 */
#include "commands.h"

#include <iterator>
#include <string>

#include "console_output.h"
#include "options.h"
#include "session.h"

namespace wfmail {
namespace {

// Order matters: DefaultCommand returns the first row, here watch.
constexpr Command kCommands[] = {
    {"watch", "selects the mailbox and prints what the server pushes while NOOPs run", RunWatch},
    {"mailboxes", "lists the mailboxes with their attributes", RunMailboxes},
    {"envelopes", "selects the mailbox and prints its message list", RunEnvelopes},
    {"download", "downloads one message with a progress bar, prints it and saves its attachments", RunDownload},
    {"structure", "selects the mailbox and prints one message's body structure as a tree of parts", RunStructure},
};

}  // namespace

const Command* CommandList::begin() const { return std::begin(kCommands); }
const Command* CommandList::end() const { return std::end(kCommands); }
CommandList Commands() { return {}; }

bool SelectForCommand(CommandContext& context) {
  const std::string mailbox = ToConsole(context.options.mailbox);
  return Report(context.console, context.session, "SelectMailbox " + mailbox,
                context.session.SelectMailbox(context.options.mailbox));
}

const Command& DefaultCommand() { return kCommands[0]; }

const Command* FindCommand(const std::wstring& name) {
  for (const Command& command : kCommands) {
    // Widens the name char by char, which suits ASCII names only; the match is exact and
    // case-sensitive.
    if (name == std::wstring(command.name, command.name + std::char_traits<char>::length(command.name))) {
      return &command;
    }
  }
  return nullptr;
}

}  // namespace wfmail
