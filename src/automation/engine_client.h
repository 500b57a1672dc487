// The owner of the main object's engine client: the connection is closed
// and the client destroyed with it.
#pragma once

#include "com/unique_resource.h"
#include "imap/imap_client.h"

namespace wfauto {

struct engine_client_traits {
  using value_type = ImapHandle;
  static ImapHandle empty() noexcept { return nullptr; }
  static bool is_empty(ImapHandle client) noexcept { return client == nullptr; }
  static void close(ImapHandle client) noexcept {
    ImapDisconnect(client);
    ImapDestroyClient(client);
  }
};

using unique_engine_client = wfcom::unique_resource<engine_client_traits>;

}  // namespace wfauto
