// The mailbox commands: SELECT, EXAMINE, CREATE, DELETE, RENAME,
// SUBSCRIBE, UNSUBSCRIBE, COPY, and the listings LIST and LSUB.
#include <new>

#include "imap/command_formats.h"
#include "imap/command_issue.h"
#include "imap/imap_client.h"

using wfimap::CommandOrder;
using wfimap::FormatCommand;
using wfimap::IssueCommand;
using wfimap::QuotedOrBare;
using wfimap::RunOperation;

namespace {

// Shared body of the commands that take one mailbox name; they differ only in the format pair and
// the command order passed in. Arguments are checked before IssueCommand, so a bad one gives
// kImapBadArgument without a command being issued.
uint32_t IssueMailboxCommand(ImapClient* client, CommandOrder order, const wfimap::MailboxFormat& format,
                             const char* mailbox) {
  return RunOperation(client, [&]() -> uint32_t {
    // In IMAP a line break ends a command, so a name holding one would split this command in two.
    if (mailbox == nullptr || !wfimap::FreeOfLineBreaks({mailbox})) return kImapBadArgument;
    // The quoted or bare form depends on the name alone, so it is settled here; the tag is known
    // only when IssueCommand calls the lambda. The lambda captures by reference, which holds
    // because IssueCommand is done with it before these locals go.
    const char* chosen = QuotedOrBare(format, mailbox);
    return IssueCommand(client, order, [&](uint32_t tag) { return FormatCommand(client, chosen, tag, mailbox); });
  });
}

// Before a listing: the records and the name list of the last one go.
void ForgetListing(ImapClient* client) {
  // The name list goes first because its entries point into the records that mailbox_list owns. An
  // array handed out by an earlier listing, and the texts it leads to, must not be used after this
  // point.
  client->name_list.clear();
  client->name_list.shrink_to_fit();
  client->mailbox_list.clear();
  client->mailbox_list.shrink_to_fit();
  client->mailbox_list.reserve(wfimap::kMailboxListInitialCapacity);
}

// After a successful listing: one entry per record in arrival order, then
// the terminating null.
void BuildNameList(ImapClient* client) {
  // Three records give four entries, the last null; no records give a single null, so a successful
  // empty listing still yields an array that can be walked. Reserving the full size up front means
  // the loop never reallocates.
  client->name_list.reserve(client->mailbox_list.size() + 1);
  for (const std::unique_ptr<MailboxRecord>& record : client->mailbox_list) {
    // The address stays good if mailbox_list grows later: that moves the unique_ptrs, not the
    // records they own.
    client->name_list.push_back(&record->fields);
  }
  client->name_list.push_back(nullptr);
}

// Runs LIST or LSUB and publishes the result as a null-terminated array. The array and its records
// remain the client's, so the caller frees neither. With a null names_out the listing still runs
// and its records stay in the client.
uint32_t List(ImapClient* client, const char* format, const char* reference, const char* pattern,
              const MailboxFields* const** names_out, bool null_on_failure) {
  return RunOperation(client, [&]() -> uint32_t {
    // These early returns leave *names_out as it was, even when null_on_failure is set; only a
    // failure from IssueCommand onwards can null it.
    if (reference == nullptr || pattern == nullptr) return kImapBadArgument;
    if (!wfimap::FreeOfLineBreaks({reference, pattern})) return kImapBadArgument;
    uint32_t result = IssueCommand(
        client, CommandOrder::kFormatThenBegin,
        [&](uint32_t tag) { return FormatCommand(client, format, tag, reference, pattern); },
        [&](uint32_t) {
          // Only once the command owns the client: the monitor, which may
          // add records too, is paused by then.
          ForgetListing(client);
          wfimap::LogText(client, client->command_buffer);
        });
    if (result == kImapOk) {
      try {
        // Running out of memory here turns a listing that the server completed into
        // kImapOutOfMemory. The half-built array is emptied, while the records themselves stay in
        // mailbox_list.
        BuildNameList(client);
      } catch (const std::bad_alloc&) {
        client->name_list.clear();
        result = kImapOutOfMemory;
      }
    }
    if (names_out != nullptr) {
      if (result == kImapOk) {
        *names_out = client->name_list.data();
      } else if (null_on_failure) {
        *names_out = nullptr;
      }
    }
    return result;
  });
}

}  // namespace

uint32_t ImapSelect(ImapHandle client, const char* mailbox) {
  return IssueMailboxCommand(client, CommandOrder::kFormatThenBegin, wfimap::kSelectFormat, mailbox);
}

uint32_t ImapExamine(ImapHandle client, const char* mailbox) {
  return IssueMailboxCommand(client, CommandOrder::kFormatThenBegin, wfimap::kExamineFormat, mailbox);
}

uint32_t ImapCreateMailbox(ImapHandle client, const char* mailbox) {
  return IssueMailboxCommand(client, CommandOrder::kTagBeginFormat, wfimap::kCreateFormat, mailbox);
}

uint32_t ImapDeleteMailbox(ImapHandle client, const char* mailbox) {
  return IssueMailboxCommand(client, CommandOrder::kTagBeginFormat, wfimap::kDeleteFormat, mailbox);
}

uint32_t ImapSubscribe(ImapHandle client, const char* mailbox) {
  return IssueMailboxCommand(client, CommandOrder::kFormatThenBegin, wfimap::kSubscribeFormat, mailbox);
}

uint32_t ImapUnsubscribe(ImapHandle client, const char* mailbox) {
  return IssueMailboxCommand(client, CommandOrder::kFormatThenBegin, wfimap::kUnsubscribeFormat, mailbox);
}

// The new name comes first in the parameters, but the existing name is formatted first, as RENAME
// expects; swapping either order would rename the wrong way round.
uint32_t ImapRenameMailbox(ImapHandle client, const char* new_name, const char* existing_name) {
  return RunOperation(client, [&]() -> uint32_t {
    if (new_name == nullptr || existing_name == nullptr) return kImapBadArgument;
    if (!wfimap::FreeOfLineBreaks({new_name, existing_name})) return kImapBadArgument;
    // The first index stands for the existing name, the second for the new one: if only the
    // existing name needs quotes, the format is [1][0].
    const char* format = wfimap::kRenameFormats[wfimap::MailboxNeedsQuotes(existing_name) ? 1 : 0]
                                               [wfimap::MailboxNeedsQuotes(new_name) ? 1 : 0];
    return IssueCommand(client, CommandOrder::kTagBeginFormat, [&](uint32_t tag) {
      return FormatCommand(client, format, tag, existing_name, new_name);
    });
  });
}

// A nonzero uid selects the UID form, in which sequence_set holds unique identifiers instead of
// message numbers. Only the mailbox decides about quotes; the set is passed on as given.
uint32_t ImapCopy(ImapHandle client, const char* sequence_set, const char* mailbox, uint32_t uid) {
  return RunOperation(client, [&]() -> uint32_t {
    if (sequence_set == nullptr || mailbox == nullptr) return kImapBadArgument;
    if (!wfimap::FreeOfLineBreaks({sequence_set, mailbox})) return kImapBadArgument;
    const char* format = QuotedOrBare(uid != 0 ? wfimap::kUidCopyFormat : wfimap::kCopyFormat, mailbox);
    return IssueCommand(client, CommandOrder::kFormatThenBegin, [&](uint32_t tag) {
      return FormatCommand(client, format, tag, sequence_set, mailbox);
    });
  });
}

uint32_t ImapListMailboxes(ImapHandle client, const char* reference, const char* pattern,
                           const MailboxFields* const** names_out) {
  return List(client, wfimap::kListFormat, reference, pattern, names_out, false);
}

// Unlike ImapListMailboxes, a command that fails sets *names_out to null instead of leaving the
// caller's old value there.
uint32_t ImapListSubscribed(ImapHandle client, const char* reference, const char* pattern,
                            const MailboxFields* const** names_out) {
  return List(client, wfimap::kLsubFormat, reference, pattern, names_out, true);
}
