// wfmail's event sink: the arguments as the component passes them (last
// to first, as automation orders them), by value or by reference, and the
// calls it must refuse without reaching the handler.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "automation/wfimap4.h"
#include "event_sink.h"

namespace {

// Feeds hand-built automation calls to wfmail's EventSink and checks what reaches a handler that
// records its callbacks. Dispatch id 1 carries three numbers to OnStatus and id 2 one text to
// OnAlert; the other ids tried, wrong counts and a wrong type must give an error code and leave
// the record empty. Small helpers build the VARIANT arguments, and Invoke packs them into
// DISPPARAMS.
struct Call {
  long event, value1, value2;
  std::wstring alert;
};

// Both callbacks go into one list, so its size counts everything that got through; an alert is
// told apart by event -1.
class RecordingHandler final : public wfmail::EventHandler {
 public:
  void OnStatus(long event, long value1, long value2) override { calls.push_back({event, value1, value2, L""}); }
  void OnAlert(const std::wstring& text) override { calls.push_back({-1, 0, 0, text}); }
  std::vector<Call> calls;
};

VARIANT Typed(VARTYPE type) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = type;
  return v;
}

VARIANT Long(long value) {
  VARIANT v = Typed(VT_I4);
  V_I4(&v) = value;
  return v;
}

// The vector copies the VARIANTs bit by bit, so a string inside still belongs to the caller, who
// has to clear it afterwards.
HRESULT Invoke(wfmail::EventSink& sink, DISPID id, std::vector<VARIANT> last_to_first, UINT* bad = nullptr) {
  DISPPARAMS params{last_to_first.data(), nullptr, static_cast<UINT>(last_to_first.size()), 0};
  return sink.Invoke(id, IID_NULL, 0x400, DISPATCH_METHOD, &params, nullptr, nullptr, bad);
}

VARIANT Short(short value) {
  VARIANT v = Typed(VT_I2);
  V_I2(&v) = value;
  return v;
}

// Only the pointer is stored, so the long must outlive the call that uses this VARIANT.
VARIANT ByReference(long* value) {
  VARIANT v = Typed(VT_I4 | VT_BYREF);
  V_I4REF(&v) = value;
  return v;
}

TEST(EventSinkTest, StatusArgumentsArriveInDeclaredOrderAsTheyArePassed) {
  long referenced = 3;
  struct Row {
    std::vector<VARIANT> last_to_first;
    long event, value1, value2;
  };
  // The second row is passed as 0, a reference to 3, and a short 100. Read from the back, that is
  // event 100, value1 3, value2 0, with the reference followed and the short widened.
  const Row rows[] = {
      {{Long(7), Long(5), Long(2)}, 2, 5, 7},
      {{Long(0), ByReference(&referenced), Short(100)}, 100, 3, 0},
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    RecordingHandler handler;
    wfmail::EventSink sink(handler);
    ASSERT_EQ(S_OK, Invoke(sink, 1, rows[i].last_to_first)) << "row " << i;
    ASSERT_EQ(1u, handler.calls.size()) << "row " << i;
    EXPECT_EQ(rows[i].event, handler.calls[0].event) << "row " << i;
    EXPECT_EQ(rows[i].value1, handler.calls[0].value1) << "row " << i;
    EXPECT_EQ(rows[i].value2, handler.calls[0].value2) << "row " << i;
  }
}

TEST(EventSinkTest, AlertTextArrivesWholeAndANullTextIsEmpty) {
  RecordingHandler handler;
  wfmail::EventSink sink(handler);
  // 17 characters, the null and 4 more make 22. Without the explicit length the text would end at
  // the null.
  const std::wstring text(L"System going down\0soon", 22);
  VARIANT alert = Typed(VT_BSTR);
  V_BSTR(&alert) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  EXPECT_EQ(S_OK, Invoke(sink, 2, {alert}));
  VariantClear(&alert);
  // VariantClear freed the string and left the type empty, so it has to be set again.
  V_VT(&alert) = VT_BSTR;
  V_BSTR(&alert) = nullptr;
  EXPECT_EQ(S_OK, Invoke(sink, 2, {alert}));
  ASSERT_EQ(2u, handler.calls.size());
  EXPECT_EQ(text, handler.calls[0].alert);
  EXPECT_EQ(L"", handler.calls[1].alert);
}

TEST(EventSinkTest, WrongCallsAreRefusedWithoutReachingTheHandler) {
  VARIANT not_a_number = Typed(VT_BSTR);
  V_BSTR(&not_a_number) = SysAllocString(L"many");
  struct Row {
    DISPID id;
    std::vector<VARIANT> arguments;
    HRESULT expected;
    UINT bad_argument;  // for DISP_E_TYPEMISMATCH
  };
  const Row rows[] = {
      {1, {Long(1), Long(2)}, DISP_E_BADPARAMCOUNT, 0},
      {1, {}, DISP_E_BADPARAMCOUNT, 0},
      {2, {Long(1), Long(2)}, DISP_E_BADPARAMCOUNT, 0},
      {3, {Long(1)}, DISP_E_MEMBERNOTFOUND, 0},
      {0, {}, DISP_E_MEMBERNOTFOUND, 0},
      // puArgErr is the argument's place in rgvarg: 0 is the last one.
      {1, {not_a_number, Long(5), Long(2)}, DISP_E_TYPEMISMATCH, 0},
  };
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
    RecordingHandler handler;
    wfmail::EventSink sink(handler);
    // A value no row expects, so a match with bad_argument shows that the sink wrote the index.
    UINT bad = 99;
    EXPECT_EQ(rows[i].expected, Invoke(sink, rows[i].id, rows[i].arguments, &bad)) << "row " << i;
    if (rows[i].expected == DISP_E_TYPEMISMATCH) {
      EXPECT_EQ(rows[i].bad_argument, bad) << "row " << i;
    }
    EXPECT_TRUE(handler.calls.empty()) << "row " << i;
  }
  VariantClear(&not_a_number);
}

TEST(EventSinkTest, AnswersForTheEventInterfaceAndIDispatchOnly) {
  RecordingHandler handler;
  wfmail::EventSink sink(handler);
  for (const IID* iid : {&DIID__IWFIMAP4Events, &IID_IDispatch, &IID_IUnknown}) {
    void* out = nullptr;
    ASSERT_EQ(S_OK, sink.QueryInterface(*iid, &out));
    EXPECT_EQ(static_cast<IDispatch*>(&sink), out);
    sink.Release();
  }
  // Starts non-null, so the last check proves that a refused query clears the pointer.
  void* out = &sink;
  EXPECT_EQ(E_NOINTERFACE, sink.QueryInterface(IID_IWFIMAP4, &out));
  EXPECT_EQ(nullptr, out);
}

}  // namespace
