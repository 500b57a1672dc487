/*
 * Tests the wrappers that members are written with: getters and setters that check out-pointers,
 * claim a busy flag or copy strings, and RunMember, which turns exceptions into HRESULTs. FakeGate
 * stands in for the object that owns the busy flag, so a test can hold the flag itself and count
 * the claims. The boundary tests also read the thread's COM error object, which is state shared
 * between calls.
 */
#include "com/member_shapes.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "com/com_ptr.h"
#include "com/member_boundary.h"
#include "kit_test_module.h"

namespace {

// A busy flag that a test can hold.
struct FakeGate {
  bool busy = false;
  int claims = 0;
  bool ClaimBusy() {
    // Refused claims count too, so zero means that the gate was not touched at all.
    ++claims;
    if (busy) return false;
    busy = true;
    return true;
  }
  void ReleaseBusy() { busy = false; }
};

TEST(MemberShapesTest, NullOutParametersGiveEPointer) {
  FakeGate gate;
  EXPECT_EQ(E_POINTER, wfcom::GetValue(static_cast<long*>(nullptr), [] { return 1L; }));
  EXPECT_EQ(E_POINTER, wfcom::GetGuarded(gate, static_cast<long*>(nullptr), [] { return 1L; }));
  // The null check comes before the claim, so a bad pointer never takes the flag.
  EXPECT_EQ(0, gate.claims);
  EXPECT_EQ(E_POINTER, wfcom::GetString(nullptr, nullptr));
  EXPECT_EQ(E_POINTER, wfcom::GetAnsiString(nullptr, [] { return "x"; }));
}

TEST(MemberShapesTest, GuardedMembersAreRefusedWhileBusyWithTheResultCleared) {
  FakeGate gate;
  long value = 99;
  EXPECT_EQ(S_OK, wfcom::GetGuarded(gate, &value, [] { return 5L; }));
  EXPECT_EQ(5, value);
  EXPECT_FALSE(gate.busy);

  gate.busy = true;
  value = 99;
  EXPECT_EQ(E_ACCESSDENIED, wfcom::GetGuarded(gate, &value, [] { return 5L; }));
  // A refused getter still writes its out-parameter: 99 becomes 0, and the caller does not read a
  // stale value.
  EXPECT_EQ(0, value);
  bool written = false;
  EXPECT_EQ(E_ACCESSDENIED, wfcom::PutGuarded(gate, [&] { written = true; }));
  EXPECT_FALSE(written);
  EXPECT_TRUE(gate.busy);  // the refused claims did not give back the holder's flag
}

TEST(MemberShapesTest, GuardGivesTheFlagBackWhenTheWorkThrows) {
  FakeGate gate;
  // The exception passes through the guard, which must release the flag on the way; otherwise
  // later guarded calls would be refused.
  EXPECT_THROW(wfcom::PutGuarded(gate, [] { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_FALSE(gate.busy);
}

TEST(MemberShapesTest, StringGetterGivesAnEmptyStringForANullField) {
  BSTR out = SysAllocString(L"stale");
  // The getter overwrites the out-pointer without freeing it, as is usual for COM out-parameters,
  // so the test keeps the old string to free it. While both are allocated their addresses must
  // differ.
  BSTR stale = out;
  ASSERT_EQ(S_OK, wfcom::GetString(&out, nullptr));
  ASSERT_NE(nullptr, out);
  EXPECT_NE(stale, out);
  EXPECT_EQ(0u, SysStringLen(out));
  SysFreeString(out);
  SysFreeString(stale);

  wfcom::unique_bstr field;
  BSTR value = SysAllocString(L"tag");
  ASSERT_EQ(S_OK, wfcom::PutString(value, field));
  // Freed before the field is read back, which shows that PutString stored a copy of its own.
  SysFreeString(value);
  ASSERT_EQ(S_OK, wfcom::GetString(&out, field.get()));
  EXPECT_STREQ(L"tag", out);
  SysFreeString(out);
}

TEST(MemberShapesTest, AnsiGetterTakesTextsAndStrings) {
  BSTR out = nullptr;
  // A null text gives an empty string, not a null BSTR.
  ASSERT_EQ(S_OK, wfcom::GetAnsiString(&out, [] { return static_cast<const char*>(nullptr); }));
  EXPECT_EQ(0u, SysStringLen(out));
  SysFreeString(out);
  ASSERT_EQ(S_OK, wfcom::GetAnsiString(&out, [] { return std::string("5, 0, 1, 1"); }));
  EXPECT_STREQ(L"5, 0, 1, 1", out);
  SysFreeString(out);
}

// The error object of the thread, taken.
wfcom::com_ptr<IErrorInfo> TakeErrorInfo() {
  wfcom::com_ptr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's error object and clears it, so a second call finds none
  // unless a new error was set.
  if (GetErrorInfo(0, info.put()) != S_OK) info.reset();
  return info;
}

TEST(MemberBoundaryTest, ExceptionsBecomeResultsWithAnErrorObject) {
  kittest::UseTestModule();
  // Drops an error object left on this thread by earlier work.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(E_OUTOFMEMORY, wfcom::RunMember(IID_IDispatch, []() -> HRESULT { throw std::bad_alloc(); }));
  wfcom::com_ptr<IErrorInfo> info = TakeErrorInfo();
  ASSERT_TRUE(info);
  BSTR source = nullptr;
  ASSERT_EQ(S_OK, info->GetSource(&source));
  EXPECT_STREQ(kittest::kErrorSource, source);
  SysFreeString(source);
  GUID guid{};
  ASSERT_EQ(S_OK, info->GetGUID(&guid));
  EXPECT_TRUE(IsEqualGUID(IID_IDispatch, guid));

  // An exception that is not a std::exception is caught too and still leaves an error object.
  EXPECT_EQ(E_UNEXPECTED, wfcom::RunMember(IID_IDispatch, []() -> HRESULT { throw 1; }));
  EXPECT_TRUE(TakeErrorInfo());
  // Results that are returned normally, S_FALSE included, pass unchanged and set no error object.
  EXPECT_EQ(S_FALSE, wfcom::RunMember(IID_IDispatch, [] { return S_FALSE; }));
  EXPECT_FALSE(TakeErrorInfo());
}

}  // namespace
