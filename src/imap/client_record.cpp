// The ImapClient record and its shared helpers.
#include "imap/client_record.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "imap/monitor.h"

ImapClient::ImapClient() = default;

ImapClient::~ImapClient() = default;

namespace wfimap {

using wfbase::ByteText;

void LogText(ImapClient* client, const char* text) {
  if (client == nullptr || client->log == nullptr || text == nullptr) return;
  client->log(text, 0, client->log_user);
}

void LogFormat(ImapClient* client, const char* format, ...) {
  if (client == nullptr || client->log == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  client->log(text, 0, client->log_user);
}

void SetLastErrorText(ImapClient* client, const char* text) {
  // A copy that cannot be made leaves no text rather than a stale one.
  client->last_error_text = ByteText::TryCopy(text);
}

namespace {

void ForwardToStatusCallback(ImapClient* client, int event, intptr_t value1, intptr_t value2) {
  if (client->status_callback != nullptr) {
    client->status_callback(event, value1, value2, client->status_user);
  }
}

}  // namespace

void EngineEventHandler(int event, intptr_t value1, intptr_t value2, ImapClient* client) {
  if (client == nullptr) return;
  switch (event) {
    case kImapEventMailbox: {
      ForwardToStatusCallback(client, event, value1, value2);
      std::unique_ptr<MailboxRecord> record(reinterpret_cast<MailboxRecord*>(value1));
      if (record) {
        try {
          client->mailbox_list.push_back(std::move(record));
        } catch (const std::bad_alloc&) {
          // Not kept: `record` frees it.
        }
      }
      return;
    }
    case kImapEventSearch: {
      const char* text = reinterpret_cast<const char*>(value1);
      if (text != nullptr && *text != '\0') {
        ByteText copy = ByteText::TryCopy(text);
        if (!copy) return;
        // Replaced by the monitor between commands: the text ImapSearch
        // handed out stays alive until the next command begins.
        if (OnMonitorThread(client) && !client->retired_search_result) {
          client->retired_search_result = std::move(client->search_result);
        }
        client->search_result = std::move(copy);
      }
      return;  // never forwarded
    }
    default:
      ForwardToStatusCallback(client, event, value1, value2);
      return;
  }
}

int FetchCompleteHandler(uint32_t message_number, EnvelopeRecord* record, uint32_t items_present,
                         ImapClient* client) {
  if (client == nullptr) return 0;
  // What decides is which thread read the response. A clear pause request
  // alone does not mean "read by the monitor": a command also runs without
  // a pause while no monitor runs. And a set one does not mean "read by
  // the command": a command may ask for the pause while the monitor is
  // still in the middle of a response, and the owner's fetch callback must
  // only ever run on the thread of its own command.
  const bool read_by_monitor = OnMonitorThread(client);
  const intptr_t record_value = reinterpret_cast<intptr_t>(record);
  if (read_by_monitor) {
    RaiseEvent(client, kImapEventFetch, record_value, static_cast<intptr_t>(message_number));
  } else if (client->fetch_callback != nullptr) {
    if (client->fetch_callback(message_number, record, items_present, client->fetch_user) == 100) {
      RaiseEvent(client, kImapEventFetch, record_value, static_cast<intptr_t>(message_number));
    }
  }
  return 0;
}

}  // namespace wfimap
