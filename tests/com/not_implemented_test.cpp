// The members without their machinery answer E_NOTIMPL, clear their
// results, and describe the failure through the error object.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "com_test_support.h"

namespace comtest {
namespace {

// A non-zero start value, so a zero found afterwards proves that the member wrote its result and
// did not just leave it alone.
constexpr long kSentinel = 0x5EED;

// Which result a member hands back, so the test knows what must be cleared.
enum class Result { kLong, kString, kVariant, kNone };

// One row of the table. The callable is given all three result pointers and passes on only what
// its member takes, so members with different signatures run through the same loop.
struct Case {
  const char* name;
  Result result;
  std::function<HRESULT(IWFIMAP4*, long*, BSTR*, VARIANT*)> call;
};

TEST(NotImplementedTest, EveryLaterMemberAnswersENotImplAndClearsItsResult) {
  Ptr<IWFIMAP4> object = CreateMain();
  ASSERT_TRUE(object);
  Bstr text(L"INBOX");
  BSTR s = text.get();
  const Case cases[] = {
      {"SSL get", Result::kVariant, [&](IWFIMAP4* o, long*, BSTR*, VARIANT* v) { return o->get_SSL(v); }},
      {"SSL put", Result::kNone, [&](IWFIMAP4* o, long*, BSTR*, VARIANT*) {
         VARIANT none;
         VariantInit(&none);
         return o->put_SSL(none);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long result = kSentinel;
    // Not a real string: the value 1 is only compared with null, so it must not be read or freed.
    BSTR string = reinterpret_cast<BSTR>(1);
    VARIANT variant;
    V_VT(&variant) = VT_I4;
    V_I4(&variant) = kSentinel;
    // Empties the thread's error object first, so the description read below can only come from
    // this row's call.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(E_NOTIMPL, c.call(object.get(), &result, &string, &variant));
    switch (c.result) {
      case Result::kLong: EXPECT_EQ(0, result); break;
      case Result::kString: EXPECT_EQ(nullptr, string); break;
      case Result::kVariant: EXPECT_EQ(VT_EMPTY, V_VT(&variant)); break;
      case Result::kNone: break;
    }
    Ptr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE when no error object is set, hence the exact comparison with
    // S_OK.
    ASSERT_EQ(S_OK, GetErrorInfo(0, info.put()));
    Bstr description;
    info->GetDescription(description.put());
    EXPECT_FALSE(description.str().empty());
  }
}

TEST(NotImplementedTest, ThroughDispatchTheFailureReachesTheCaller) {
  Ptr<IWFIMAP4> object = CreateMain();
  ASSERT_TRUE(object);
  auto dispatch = object.query<IDispatch>(IID_IDispatch);
  Variant result;
  EXPECT_EQ(E_NOTIMPL, InvokeByName(dispatch.get(), L"SSL", DISPATCH_PROPERTYGET, nullptr, 0, result.get()));
  auto errors = object.query<ISupportErrorInfo>(IID_ISupportErrorInfo);
  ASSERT_TRUE(errors);
  EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(IID_IWFIMAP4));
  // S_FALSE is a success code too, so SUCCEEDED could not tell the two answers apart.
  EXPECT_EQ(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IDispatch));
}

}  // namespace
}  // namespace comtest
