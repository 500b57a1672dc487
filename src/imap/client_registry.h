// The set of live clients: how every handle operation validates its handle.
//
// A handle is valid exactly when ImapCreateClient made it and
// ImapDestroyClient has not yet removed it. The check only compares
// addresses under a lock; it never reads through the handle, so null, -1,
// a destroyed client and a random pointer are all rejected safely.
#pragma once

struct ImapClient;

namespace wfimap {

// False when memory runs out.
bool RegisterClient(ImapClient* client);
// True when the client was registered (and is now removed): exactly one
// caller wins, so a client is never destroyed twice.
bool UnregisterClient(ImapClient* client);
bool IsLiveClient(const ImapClient* client);

}  // namespace wfimap
