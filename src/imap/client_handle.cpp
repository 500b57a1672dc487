// The handle operations that are not commands: creation, destruction,
// disconnect, state queries and setters. ImapConnect is in connect.cpp.
//
// Every operation validates its handle against the set of live clients
// first (client_registry.h); a bad handle gives 5, or the neutral value
// the operation names.
#include <cstring>
#include <new>

#include "imap/client_record.h"
#include "imap/client_registry.h"
#include "imap/imap_client.h"
#include "imap/monitor.h"
#include "platform/socket.h"

namespace {

using wfimap::IsLiveClient;

// ImapDestroyClient's steps, also the undoing of a creation that failed.
void DestroyClient(ImapClient* client) {
  // 1. The socket first: a monitor blocked on it wakes up.
  client->socket.Close();
  // 2. The monitor, and 3. its thread.
  wfimap::StopMonitorForDestroy(client);
  // 3. The owned texts and records (the reader's bytes belong to the
  // connection just closed and go with the client).
  client->status_mailbox.reset();
  {
    platform::LockGuard guard(client->collected_text_lock);
    std::string().swap(client->collected_text);
  }
  client->last_error_text.reset();
  client->current_record.reset();
  // 4. The listing.
  client->name_list.clear();
  client->mailbox_list.clear();
  client->search_result.reset();
  // 5. The socket object, which releases the secure channel (entry 14),
  // then the socket library: the add-on's release still finds it started.
  const bool started = client->socket_library_started;
  delete client;
  if (started) platform::SocketLibraryCleanup();
}

}  // namespace

ImapHandle ImapCreateClient(ImapClientConfig* config) {
  if (config == nullptr) return InvalidImapHandle();
  ImapClient* client = nullptr;
  try {
    client = new ImapClient;
  } catch (...) {
    client = nullptr;
  }
  if (client == nullptr) {
    config->error = kImapOutOfMemory;
    return InvalidImapHandle();
  }

  uint32_t error = 0;
  int started = platform::SocketLibraryStartup();
  if (started != 0) {
    error = static_cast<uint32_t>(started);
  } else {
    client->socket_library_started = true;
  }
  if (error == 0) {
    client->status_mailbox.reset();
    client->status_messages = 0;
    client->status_recent = 0;
    client->status_uidnext = 0;
    client->status_uidvalidity = 0;
    client->status_unseen = 0;
    try {
      client->mailbox_list.reserve(wfimap::kMailboxListInitialCapacity);
    } catch (const std::bad_alloc&) {
      error = kImapOutOfMemory;
    }
  }
  // The two locks are made with the record; the two events here.
  if (error == 0) error = client->pause_acknowledged.Create(false);
  if (error == 0) error = client->monitor_exit.Create(false);
  if (error == 0) error = client->monitor_wake.Create(false);
  if (error == 0) {
    client->fetch_complete_handler = &wfimap::FetchCompleteHandler;
    client->engine_event_handler = &wfimap::EngineEventHandler;
    client->log = config->log;
    client->log_user = config->log_user;
    client->search_result.reset();
    // Registered last: no operation ever sees a half-made client.
    if (!wfimap::RegisterClient(client)) error = kImapOutOfMemory;
  }
  if (error != 0) {
    config->error = error;
    DestroyClient(client);
    return InvalidImapHandle();
  }
  std::memcpy(config->name, "STATIC:", sizeof("STATIC:"));
  return client;
}

uint32_t ImapDestroyClient(ImapHandle client) {
  // Removing it from the live set is the validation: of two racing
  // destroys only one goes on.
  if (!wfimap::UnregisterClient(client)) return kImapBadArgument;
  DestroyClient(client);
  return kImapOk;
}

void ImapDisconnect(ImapHandle client) {
  if (!IsLiveClient(client)) return;
  wfimap::StopMonitor(client);
  client->socket.Close();
  client->busy.Exchange(0);
}

uint32_t ImapIsConnected(ImapHandle client) {
  if (!IsLiveClient(client)) return kImapBadArgument;
  return client->socket.IsConnected() ? 1 : 0;
}

void ImapSetTimeout(ImapHandle client, int32_t seconds) {
  if (!IsLiveClient(client)) return;
  client->timeout_seconds = seconds;
}

const char* ImapGetLastErrorText(ImapHandle client) {
  if (!IsLiveClient(client)) return nullptr;
  return client->last_error_text.get();
}

intptr_t ImapGetSocketHandle(ImapHandle client) {
  if (!IsLiveClient(client)) return 0;
  return client->socket.SocketHandle();
}

uint32_t ImapSetStatusCallback(ImapHandle client, ImapStatusCallback callback, intptr_t user) {
  if (!IsLiveClient(client)) return kImapBadArgument;
  client->status_callback = callback;
  client->status_user = user;
  return kImapOk;
}

uint32_t ImapSetFetchCallback(ImapHandle client, ImapFetchCallback callback, intptr_t user) {
  if (!IsLiveClient(client)) return kImapBadArgument;
  client->fetch_callback = callback;
  client->fetch_user = user;
  return kImapOk;
}

uint32_t ImapSetFullCommandLog(ImapHandle client, uint32_t on) {
  if (!IsLiveClient(client)) return kImapBadArgument;
  client->full_command_log = on;
  return kImapOk;
}

uint32_t ImapSetSecureChannel(ImapHandle client, const SecureChannelTable* table, const intptr_t* values) {
  if (!IsLiveClient(client)) return kImapBadArgument;
  client->socket.SetSecureChannel(table, values);
  return kImapOk;
}

uint32_t ImapGetSecureError(ImapHandle client) {
  if (!IsLiveClient(client)) return kImapBadArgument;
  return client->secure_error;
}
