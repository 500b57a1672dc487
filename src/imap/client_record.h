// The ImapClient record behind an engine handle, and the
// helpers every engine file uses on it: logging, the last error text, the
// engine event and fetch-complete handlers.
//
// Internal to the engine (and its tests): the owner only ever sees the
// opaque ImapHandle of imap/imap_client.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_text.h"
#include "imap/envelope_record.h"
#include "imap/imap_client.h"
#include "imap/imap_socket.h"
#include "imap/line_reader.h"
#include "imap/mailbox_record.h"
#include "imap/monitor.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace wfimap {

// Size of the command buffer without its NUL: each formatted command, and
// the greeting (cut to this length).
constexpr size_t kCommandBufferSize = 6000;
constexpr uint32_t kFirstTag = 100;
constexpr int32_t kDefaultTimeoutSeconds = 30;
constexpr size_t kMailboxListInitialCapacity = 5;

// Engine event handler: (nEvent, pointer value, value, client).
using EngineEventFn = void (*)(int event, intptr_t value1, intptr_t value2, ImapClient* client);
// Fetch-complete handler: (message number, record, items-present bits, client).
using FetchCompleteFn = int (*)(uint32_t message_number, EnvelopeRecord* record, uint32_t items_present,
                                ImapClient* client);

}  // namespace wfimap

struct ImapClient {
  ImapClient();
  // The only virtual operation. Frees what the record owns; the teardown
  // order of ImapDestroyClient (socket first, the monitor, ...) is done by
  // DestroyClient (client_handle.cpp) before the delete.
  virtual ~ImapClient();
  ImapClient(const ImapClient&) = delete;
  ImapClient& operator=(const ImapClient&) = delete;

  // The client's own fields.
  intptr_t log_user = 0;
  wfbase::ByteText search_result;   // last untagged SEARCH text (event 7)
  wfbase::ByteText status_mailbox;  // mailbox of the last untagged STATUS
  // MESSAGES, RECENT, UIDNEXT, UIDVALIDITY, UNSEEN of the last STATUS.
  int32_t status_messages = 0;
  int32_t status_recent = 0;
  int32_t status_uidnext = 0;
  int32_t status_uidvalidity = 0;
  int32_t status_unseen = 0;
  // Every LIST/LSUB record since the last listing started; owned.
  std::vector<std::unique_ptr<MailboxRecord>> mailbox_list;
  uint32_t full_command_log = 0;
  ImapLogCallback log = nullptr;
  // Result of the last listing: one pointer per record, then null. Owned
  // (the pointers point into mailbox_list's records).
  std::vector<const MailboxFields*> name_list;
  ImapStatusCallback status_callback = nullptr;
  intptr_t status_user = 0;
  intptr_t fetch_user = 0;
  ImapFetchCallback fetch_callback = nullptr;
  uint32_t secure_error = 0;  // the secure channel's error at the last connect
  std::unique_ptr<EnvelopeRecord> current_record;  // filled by the FETCH parser
  // What the monitor thread parses FETCH responses into: never the record
  // a command handed to the owner, which the owner may still be reading
  // on its own thread while the monitor runs (event 9 carries this one,
  // valid only during the call).
  std::unique_ptr<EnvelopeRecord> monitor_record;
  // A search result the monitor replaced while the owner may still hold
  // it (ImapSearch handed it out); freed when the next command begins.
  wfbase::ByteText retired_search_result;
  // Non-zero while a command is in progress.
  platform::AtomicCounter busy;
  // Each formatted command; also receives the greeting. Always NUL-terminated
  // at [kCommandBufferSize].
  char command_buffer[wfimap::kCommandBufferSize + 1] = {};
  wfimap::EngineEventFn engine_event_handler = nullptr;
  // Received lines that are not untagged, under collected_text_lock (the response reader).
  std::string collected_text;
  std::atomic<bool> monitor_running{false};
  platform::Event pause_acknowledged;  // auto-reset; set by the paused monitor
  platform::Lock pause_lock;           // guards pause_request and monitor_state
  bool pause_request = false;          // only under pause_lock
  // Only under pause_lock, and only ever changed by SetMonitorState
  // (monitor.cpp).
  wfimap::MonitorState monitor_state = wfimap::MonitorState::kStopped;
  wfimap::FetchCompleteFn fetch_complete_handler = nullptr;
  wfbase::ByteText last_error_text;  // last failed completion or connect message
  // The current monitor thread; null before the first start.
  std::unique_ptr<platform::Thread> monitor_thread;
  // Earlier monitor threads that had not ended when a new one was started
  // (one stuck in an owner's callback); they end on their own, touch
  // nothing once they see they are not current, and are joined at
  // destruction so that none outlives the client.
  std::vector<std::unique_ptr<platform::Thread>> retired_monitors;
  // Numbers each monitor start; a monitor thread is current while the
  // running flag is set and this still holds its number.
  std::atomic<uint32_t> monitor_epoch{0};
  // Wakes the monitor's waits (between polls, while paused) at once.
  platform::Event monitor_wake;
  platform::Event monitor_exit;  // auto-reset; set by the monitor as it ends
  platform::Lock collected_text_lock;
  uint32_t next_tag = wfimap::kFirstTag;
  std::atomic<int32_t> timeout_seconds{wfimap::kDefaultTimeoutSeconds};
  ImapSocket socket;
  // The connection's reader: holds every byte received and not yet
  // consumed, for the command in progress and the monitor alike (one
  // reader at a time: the pause handshake, monitor.h). Declared after the
  // socket it reads, so that it goes first.
  LineReader reader{&socket, this};

  // Bookkeeping: whether creation started the socket library
  // (so that a half-made client stops it only when it was started).
  bool socket_library_started = false;
  // ImapConnect starts the monitor thread when set. Only tests of the
  // transport alone clear it, because they read the socket themselves.
  bool monitor_wanted = true;
};

namespace wfimap {

// The log callback with (text, 0, log user); nothing without a callback or
// for a null text.
void LogText(ImapClient* client, const char* text);
// printf-style; the text is cut at 1,023 characters.
void LogFormat(ImapClient* client, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Replaces the last error text with a copy of text (null clears it).
void SetLastErrorText(ImapClient* client, const char* text);

// Engine event handler: event 1 forwards the MailboxRecord to
// the status callback and then keeps it in the mailbox list (the list owns
// it from then on; value1 is the record's address); event 7 replaces the
// search result with the text (an empty text leaves it); every other event
// goes to the status callback unchanged.
void EngineEventHandler(int event, intptr_t value1, intptr_t value2, ImapClient* client);

// Fetch-complete handler. Returns 0; the record stays with the
// client.
int FetchCompleteHandler(uint32_t message_number, EnvelopeRecord* record, uint32_t items_present,
                         ImapClient* client);

// Raises an engine event through the client's handler.
inline void RaiseEvent(ImapClient* client, int event, intptr_t value1, intptr_t value2) {
  if (client != nullptr && client->engine_event_handler != nullptr) {
    client->engine_event_handler(event, value1, value2, client);
  }
}

}  // namespace wfimap
