// One connection point of an object's event interface.
//
// The connection point lives inside its container and shares its
// lifetime: its AddRef and Release go to the container. A sink's cookie
// is its slot index + 1, so 0 is never a valid cookie; a freed slot is
// reused by the next Advise.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <vector>

#include "com/com_ptr.h"
#include "platform/sync.h"

namespace wfcom {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // container: the owning object, which outlives this one.
  ConnectionPoint(IConnectionPointContainer& container, REFIID event_iid);
  ~ConnectionPoint();
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  REFIID event_iid() const { return event_iid_; }

  // The connected sinks in the order of their slots, each with its own
  // reference, so a sink may disconnect (or the client release the
  // object) while the copy is being fired at. Throws std::bad_alloc.
  std::vector<com_ptr<IDispatch>> SnapshotSinks() const;

  // Whether any sink is connected (a notification nobody receives need
  // not be sent across threads at all).
  bool HasSinks() const;

  // Drops every connection (the container is being destroyed).
  void DisconnectAll();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IConnectionPoint
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

 private:
  IConnectionPointContainer& container_;
  const IID event_iid_;
  mutable platform::Lock lock_;
  std::vector<com_ptr<IDispatch>> slots_;  // null: a free slot
};

// An IEnumConnectionPoints over the given connection points.
HRESULT MakeConnectionPointEnumerator(const std::vector<IConnectionPoint*>& points,
                                      IEnumConnectionPoints** out);

// Invokes dispid on every sink of the snapshot as a method call with
// locale 0x400 (the user's default). Results and failures of the sinks are
// ignored: one broken sink must not keep the others from their events.
// args are in automation order (last argument first).
void FireToSinks(const std::vector<com_ptr<IDispatch>>& sinks, DISPID dispid,
                 VARIANTARG* args, UINT arg_count);

}  // namespace wfcom
