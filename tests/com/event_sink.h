// A C++ event sink for _IWFIMAP4Events (script hosts under Wine cannot
// sink events): it records every Status and OnAlert call with the thread
// it came on, and runs an optional hook inside each call, where a test
// calls members back as a client's event handler would.
//
//   comtest::EventSink sink;
//   ASSERT_TRUE(sink.Connect(object.get()));   // Advise on the connection point
//   ... requests ...
//   EXPECT_EQ(sink.events()[0], (comtest::SinkEvent{comtest::kStatus, 2, 4, L""}));
//   sink.Disconnect();                         // also done by the destructor
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "com_test_support.h"

namespace comtest {

enum SinkEventKind { kStatus = 1, kAlert = 2 };

struct SinkEvent {
  SinkEventKind kind;
  long event = 0;  // Status: nEvent, nValue1, nValue2
  long value1 = 0;
  long value2 = 0;
  std::wstring text;  // OnAlert
  bool operator==(const SinkEvent& o) const {
    return kind == o.kind && event == o.event && value1 == o.value1 && value2 == o.value2 &&
           text == o.text;
  }
};
std::ostream& operator<<(std::ostream& out, const SinkEvent& e);

SinkEvent Status(long event, long value1, long value2);
SinkEvent Alert(const wchar_t* text);

class EventSink final : public IDispatch {
 public:
  EventSink() = default;
  ~EventSink();
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  // Advises this sink on the object's connection point.
  bool Connect(IUnknown* object);
  void Disconnect();

  // Runs inside every call, after it has been recorded.
  std::function<void(const SinkEvent&)> hook;

  const std::vector<SinkEvent>& events() const { return events_; }
  // The threads the calls came on, one per event.
  const std::vector<DWORD>& threads() const { return threads_; }
  void Clear() {
    events_.clear();
    threads_.clear();
  }

  // IUnknown: the sink lives on the test's stack; the count only checks
  // that the object lets go of every reference.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  ULONG refs() const { return refs_; }

  // IDispatch: only Invoke is used by the component.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO*, UINT*) override;

 private:
  ULONG refs_ = 1;
  Ptr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  std::vector<SinkEvent> events_;
  std::vector<DWORD> threads_;
};

// Dispatches the thread's messages until done() or timeout_ms have passed.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 10000);

}  // namespace comtest
