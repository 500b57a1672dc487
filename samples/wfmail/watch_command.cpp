// watch: selects a mailbox, then sends a NOOP now and then and prints what
// the server reports as it arrives. Servers report new, expunged and
// changed messages of the selected mailbox in their answer to a command,
// NOOP being the command that asks for nothing else; a notification the
// server sends between commands arrives while the thread pumps its
// messages in the pause.
#include "commands.h"
#include "console_output.h"
#include "message_pump.h"
#include "options.h"
#include "session.h"

namespace wfmail {

int RunWatch(CommandContext& context) {
  Session& session = context.session;
  Console& console = context.console;
  const Options& options = context.options;

  const std::string mailbox = ToConsole(options.mailbox);
  const Outcome selected = session.SelectMailbox(options.mailbox);
  if (Report(console, session, "SelectMailbox " + mailbox, selected)) {
    console.Print("%ld messages in %s", session.MessageCount(), mailbox.c_str());
  } else if (selected.hr == E_NOTIMPL) {
    // A component without SelectMailbox: with no mailbox selected the
    // server has nothing to report but alerts, and watching shows those.
    console.Print("watching without a selected mailbox");
  } else {
    return kExitCommandFailed;
  }

  console.Print("watching: %ld NOOPs, one every %ld ms (Ctrl+C ends)", options.noops, options.every_ms);
  for (long i = 1; i <= options.noops; ++i) {
    if (PumpMessagesFor(static_cast<DWORD>(options.every_ms), context.stop)) {
      console.Print("stopped");
      break;
    }
    if (!Report(console, session, "NOOP " + std::to_string(i), session.Noop())) return kExitCommandFailed;
  }
  return kExitDone;
}

}  // namespace wfmail
