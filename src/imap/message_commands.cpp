// The message commands: SEARCH, FETCH, STORE.
#include <cstring>

#include "imap/command_formats.h"
#include "imap/command_issue.h"
#include "imap/fetch_parser.h"
#include "imap/imap_client.h"

using wfimap::CommandOrder;
using wfimap::FormatCommand;
using wfimap::IssueCommand;
using wfimap::LogText;
using wfimap::RunOperation;

namespace {

// The command buffer's start is cleared before a FETCH is formatted.
constexpr size_t kFetchClearedPrefix = 50;

}  // namespace

// Hands out a pointer to the client's own search text, which the caller must not free. *result_out
// is nulled before the first check, so every failure leaves it null.
uint32_t ImapSearch(ImapHandle client, const char* charset, const char* criteria, const char** result_out,
                    uint32_t uid) {
  return RunOperation(client, [&]() -> uint32_t {
    if (result_out != nullptr) *result_out = nullptr;
    if (criteria == nullptr || !wfimap::FreeOfLineBreaks({charset, criteria})) return kImapBadArgument;
    // A null or empty charset means the form without one.
    const bool with_charset = charset != nullptr && *charset != '\0';
    const char* found = nullptr;
    const uint32_t result = IssueCommand(
        client, CommandOrder::kBeginTagFormat,
        [&](uint32_t tag) {
          // The untagged SEARCH response of this command stores the new one.
          client->search_result.reset();
          // The old result is dropped in the formatter because this order begins the command
          // first, so the monitor is already paused. If no SEARCH response arrives, the result
          // stays empty and the caller gets kImapOk with a null text.
          if (with_charset) {
            return FormatCommand(client,
                                 uid != 0 ? wfimap::kUidSearchWithCharsetFormat : wfimap::kSearchWithCharsetFormat,
                                 tag, charset, criteria);
          }
          return FormatCommand(client, uid != 0 ? wfimap::kUidSearchFormat : wfimap::kSearchFormat, tag, criteria);
        },
        [client](uint32_t) { LogText(client, client->command_buffer); },
        // Taken while the monitor is still paused: it may replace the
        // result as soon as the command ends.
        [&] { found = client->search_result.get(); });
    // A text that came before a failed completion is not handed out.
    if (result == kImapOk && result_out != nullptr) *result_out = found;
    return result;
  });
}

uint32_t ImapFetch(ImapHandle client, const char* sequence_set, const char* items, EnvelopeRecord** record_out,
                   uint32_t uid) {
  return RunOperation(client, [&]() -> uint32_t {
    if (record_out != nullptr) *record_out = nullptr;
    if (sequence_set == nullptr || items == nullptr) return kImapBadArgument;
    if (!wfimap::FreeOfLineBreaks({sequence_set, items})) return kImapBadArgument;
    uint32_t result;
    try {
      result = IssueCommand(client, CommandOrder::kBeginTagFormat, [&](uint32_t tag) {
        // The old message's buffer is the new one's (the command owns the
        // reader from here; EndCommand drops it when no literal took it).
        if (client->current_record) wfimap::RecycleEnvelopeRecord(client->current_record.get(), &client->reader);
        LogText(client, items);
        LogText(client, sequence_set);
        std::memset(client->command_buffer, 0, kFetchClearedPrefix);
        return FormatCommand(client, uid != 0 ? wfimap::kUidFetchFormat : wfimap::kFetchFormat, tag, sequence_set,
                             items);
      });
    } catch (...) {
      LogText(client, "Error in fetch routine.\r\n");
      wfimap::DisconnectClient(client);
      return kImapLineFailed;
    }
    if (result == kImapOk && record_out != nullptr) *record_out = client->current_record.get();
    return result;
  });
}

// All three texts go into a single command line, so each must be present and free of line breaks.
// A nonzero uid makes sequence_set a set of unique identifiers, as in ImapFetch.
uint32_t ImapStore(ImapHandle client, const char* sequence_set, const char* item, const char* value, uint32_t uid) {
  return RunOperation(client, [&]() -> uint32_t {
    if (sequence_set == nullptr || item == nullptr || value == nullptr) return kImapBadArgument;
    if (!wfimap::FreeOfLineBreaks({sequence_set, item, value})) return kImapBadArgument;
    return IssueCommand(client, CommandOrder::kTagBeginFormat, [&](uint32_t tag) {
      return FormatCommand(client, uid != 0 ? wfimap::kUidStoreFormat : wfimap::kStoreFormat, tag, sequence_set, item,
                           value);
    });
  });
}
