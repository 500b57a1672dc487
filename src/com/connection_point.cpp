/*
 * Connects event sinks to one event interface, lists them and calls them. Advise stores a sink and
 * returns the cookie that Unadvise takes back; an event is fired by passing the result of
 * SnapshotSinks to FireToSinks, which touches only that copy. The slots are shared state under
 * lock_, and QueryInterface and Invoke are called on a sink only while lock_ is free.
 */
#include "com/connection_point.h"

#include <olectl.h>

#include <utility>

#include "com/enumerator.h"

namespace wfcom {
namespace {

struct ConnectionTraits {
  struct Item {
    com_ptr<IUnknown> sink;
    DWORD cookie;
  };
  using Interface = IEnumConnections;
  using Raw = CONNECTDATA;
  static REFIID iid() { return IID_IEnumConnections; }
  static void CopyOut(const Item& item, CONNECTDATA* out) {
    // The temporary copy adds a reference and detach passes it to the caller; the item keeps its
    // own for later passes and clones.
    out->pUnk = com_ptr<IUnknown>(item.sink).detach();
    out->dwCookie = item.cookie;
  }
};

struct PointTraits {
  using Item = com_ptr<IConnectionPoint>;
  using Interface = IEnumConnectionPoints;
  using Raw = IConnectionPoint*;
  static REFIID iid() { return IID_IEnumConnectionPoints; }
  static void CopyOut(const Item& item, IConnectionPoint** out) {
    *out = com_ptr<IConnectionPoint>(item).detach();
  }
};

}  // namespace

// The container is kept without AddRef: a counted reference would be one the container holds on
// itself, so its count could never reach zero.
ConnectionPoint::ConnectionPoint(IConnectionPointContainer& container, REFIID event_iid)
    : container_(container), event_iid_(event_iid) {}

ConnectionPoint::~ConnectionPoint() { DisconnectAll(); }

std::vector<com_ptr<IDispatch>> ConnectionPoint::SnapshotSinks() const {
  std::vector<com_ptr<IDispatch>> sinks;
  platform::LockGuard guard(lock_);
  // Room for every slot is reserved first, so running out of memory throws before any sink is
  // copied.
  sinks.reserve(slots_.size());
  for (const auto& slot : slots_) {
    if (slot) sinks.push_back(slot);
  }
  return sinks;
}

// The answer can be outdated as soon as the lock is released.
bool ConnectionPoint::HasSinks() const {
  platform::LockGuard guard(lock_);
  for (const auto& slot : slots_) {
    if (slot) return true;
  }
  return false;
}

void ConnectionPoint::DisconnectAll() {
  std::vector<com_ptr<IDispatch>> dropped;
  {
    platform::LockGuard guard(lock_);
    // The swap leaves no slots, so every earlier cookie now fails Unadvise's range check.
    dropped.swap(slots_);
  }
  // The sinks are released outside the lock: a sink's Release may call
  // back into this object.
}

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ConnectionPoint::AddRef() { return container_.AddRef(); }
STDMETHODIMP_(ULONG) ConnectionPoint::Release() { return container_.Release(); }

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = event_iid_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  container_.AddRef();
  *container = &container_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  // A sink that implements the event interface itself is preferred; a
  // plain IDispatch (a script engine's sink) receives the same DISPIDs.
  com_ptr<IDispatch> dispatch;
  // The result is stored as an IDispatch pointer without conversion, so the event interface must
  // derive from IDispatch. Success with a null pointer counts as a refusal.
  if (FAILED(sink->QueryInterface(event_iid_, dispatch.put_void())) || !dispatch) {
    if (FAILED(sink->QueryInterface(IID_IDispatch, dispatch.put_void())) || !dispatch) {
      return CONNECT_E_CANNOTCONNECT;
    }
  }
  try {
    platform::LockGuard guard(lock_);
    size_t slot = 0;
    while (slot < slots_.size() && slots_[slot]) ++slot;
    if (slot == slots_.size()) slots_.emplace_back();
    // Moved only once the slot exists: if growing the vector throws, dispatch still owns the sink
    // and the cookie stays 0.
    slots_[slot] = std::move(dispatch);
    *cookie = static_cast<DWORD>(slot + 1);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  com_ptr<IDispatch> dropped;
  {
    platform::LockGuard guard(lock_);
    // Zero is ruled out first because cookie - 1 would wrap around.
    if (cookie == 0 || cookie > slots_.size() || !slots_[cookie - 1]) {
      return CONNECT_E_NOCONNECTION;
    }
    // The slot is emptied, not erased, so other cookies stay valid: with cookies 1, 2 and 3 given
    // out, Unadvise(2) clears slot 1 and the next Advise returns 2 again.
    dropped = std::move(slots_[cookie - 1]);
  }
  return S_OK;  // the sink is released here, outside the lock
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  *connections = nullptr;
  try {
    // The sinks are asked for their identity outside the lock: a sink's
    // QueryInterface may call back into this connection point.
    std::vector<std::pair<com_ptr<IDispatch>, DWORD>> connected;
    {
      platform::LockGuard guard(lock_);
      for (size_t i = 0; i < slots_.size(); ++i) {
        // The cookie is recorded here because free slots are skipped: slots {A, null, C} give
        // cookies 1 and 3.
        if (slots_[i]) connected.emplace_back(slots_[i], static_cast<DWORD>(i + 1));
      }
    }
    std::vector<ConnectionTraits::Item> items;
    items.reserve(connected.size());
    for (const auto& [sink, cookie] : connected) {
      com_ptr<IUnknown> unknown;
      sink.query(IID_IUnknown, unknown);
      items.push_back({unknown, cookie});
    }
    auto made = Enumerator<ConnectionTraits>::Make(std::move(items));
    if (!made) return E_OUTOFMEMORY;
    *connections = made.detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT MakeConnectionPointEnumerator(const std::vector<IConnectionPoint*>& points,
                                      IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    std::vector<PointTraits::Item> items;
    // Each item takes a reference; for a ConnectionPoint it counts on the container, which thus
    // outlives the enumerator.
    for (IConnectionPoint* point : points) items.emplace_back(point);
    auto made = Enumerator<PointTraits>::Make(std::move(items));
    if (!made) return E_OUTOFMEMORY;
    *out = made.detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void FireToSinks(const std::vector<com_ptr<IDispatch>>& sinks, DISPID dispid,
                 VARIANTARG* args, UINT arg_count) {
  for (const auto& sink : sinks) {
    // Built anew for each sink, so changes to the structure don't reach the next one; the args
    // array is shared.
    DISPPARAMS params{args, nullptr, arg_count, 0};
    sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                 nullptr);
  }
}

}  // namespace wfcom
