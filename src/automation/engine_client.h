// The owner of the main object's engine client: the connection is closed
// and the client destroyed with it.
#pragma once

#include "com/unique_resource.h"
#include "imap/imap_client.h"

namespace wfauto {

inline void CloseEngineClient(ImapHandle client) {
  ImapDisconnect(client);
  ImapDestroyClient(client);
}

using unique_engine_client =
    wfcom::unique_resource<wfcom::handle_value_traits<ImapHandle, &CloseEngineClient>>;

}  // namespace wfauto
