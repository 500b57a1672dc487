// The client's side of the component's events.
//
// The main object is a connection-point container with one connection
// point, for the dispatch interface _IWFIMAP4Events (DISPID 1 Status, DISPID
// 2 OnAlert). A client hands that point an IDispatch of its own (Advise)
// and the component calls its Invoke on the client's thread: while a
// request member waits for its result, or whenever the client's thread
// dispatches its window messages between requests.
//
// EventSink is that IDispatch. It unpacks the arguments and passes them to
// an EventHandler, so what the program does with an event (print it, count
// it, draw a progress bar) stays out of the COM plumbing. EventConnection
// advises a sink and undoes it when it goes.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <atomic>
#include <string>

#include "com/com_ptr.h"

namespace wfmail {

// What the program does with the component's notifications. Both run on
// the client's thread; see README "wfmail" for the Status codes.
class EventHandler {
 public:
  virtual void OnStatus(long event, long value1, long value2) = 0;
  virtual void OnAlert(const std::wstring& text) = 0;

 protected:
  ~EventHandler() = default;
};

// An IDispatch that answers the event interface's two DISPIDs. It is a
// member of its owner, not a heap object: its reference count only tells
// when the component still holds it, and the owner undoes the connection
// (EventConnection) before the sink goes.
class EventSink final : public IDispatch {
 public:
  explicit EventSink(EventHandler& handler) : handler_(handler) {}
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  // IUnknown: the event interface, IDispatch and IUnknown.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }

  // IDispatch. The component calls events by DISPID, so a sink needs no
  // type information and no names.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT* bad_argument) override;

 private:
  EventHandler& handler_;
  std::atomic<ULONG> references_{0};
};

// One Advise on the object's event connection point, undone (Unadvise)
// when this goes.
class EventConnection {
 public:
  EventConnection() = default;
  EventConnection(const EventConnection&) = delete;
  EventConnection& operator=(const EventConnection&) = delete;
  ~EventConnection() { Disconnect(); }

  // Finds the event interface's connection point of `object` and advises
  // `sink` there.
  HRESULT Connect(IUnknown* object, IDispatch* sink);
  void Disconnect();

 private:
  wfcom::com_ptr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace wfmail
