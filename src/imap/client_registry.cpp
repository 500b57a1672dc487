// The set of live clients.
#include "imap/client_registry.h"

#include <new>
#include <unordered_set>

#include "platform/sync.h"

namespace wfimap {

namespace {

struct Registry {
  platform::Lock lock;
  std::unordered_set<const ImapClient*> clients;
};

// Made on first use and never destroyed, so a handle operation that runs
// while the process (or the DLL) shuts down never meets a destroyed lock.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

bool RegisterClient(ImapClient* client) {
  if (client == nullptr) return false;
  Registry& registry = TheRegistry();
  platform::LockGuard guard(registry.lock);
  try {
    registry.clients.insert(client);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool UnregisterClient(ImapClient* client) {
  Registry& registry = TheRegistry();
  platform::LockGuard guard(registry.lock);
  return registry.clients.erase(client) != 0;
}

bool IsLiveClient(const ImapClient* client) {
  if (client == nullptr) return false;
  Registry& registry = TheRegistry();
  platform::LockGuard guard(registry.lock);
  return registry.clients.count(client) != 0;
}

}  // namespace wfimap
