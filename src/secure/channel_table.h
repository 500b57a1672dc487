// The secure-channel table the engine calls (SecureChannelTable in
// imap/imap_client.h): 18 entries, each function taking the context value
// (entry 17, here the TlsChannel's address) first.
#pragma once

#include "imap/imap_client.h"
#include "secure/tls_channel.h"

namespace wfsecure {

// The table for one channel; it points at the channel, which must outlive
// every use of the table.
SecureChannelTable MakeChannelTable(TlsChannel* channel);

}  // namespace wfsecure
