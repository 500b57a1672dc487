// The IDispatch half of the dual interface, as script hosts use it.
#include <gtest/gtest.h>

#include "com_test_support.h"
#include "member_table.h"

namespace comtest {
namespace {

class DispatchTest : public testing::Test {
 protected:
  void SetUp() override {
    object_ = CreateMain();
    ASSERT_TRUE(object_);
    // Both pointers lead to the same object, so a value put through dispatch_ can be read back
    // through object_.
    dispatch_ = object_.query<IDispatch>(IID_IDispatch);
    ASSERT_TRUE(dispatch_);
  }
  Ptr<IWFIMAP4> object_;
  Ptr<IDispatch> dispatch_;
};

// Wraps a number as a VT_I4 argument. Such a VARIANT owns no memory, so it can be copied and
// dropped without VariantClear.
VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  return v;
}

TEST_F(DispatchTest, EveryMemberNameMapsToItsDispid) {
  // The expected DISPIDs come from the member table. Clients that bound early have these numbers
  // compiled in, so they must not change. The trace names the member that failed.
  for (const MemberShape& member : MainInterfaceMembers()) {
    SCOPED_TRACE(Narrow(member.name));
    LPOLESTR name = const_cast<LPOLESTR>(member.name);
    DISPID dispid = DISPID_UNKNOWN;
    ASSERT_EQ(S_OK, dispatch_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &dispid));
    EXPECT_EQ(member.dispid, dispid);
  }
}

TEST_F(DispatchTest, NamesAreMatchedWithoutCase) {
  LPOLESTR name = const_cast<LPOLESTR>(L"mAILpORT");
  DISPID dispid = DISPID_UNKNOWN;
  ASSERT_EQ(S_OK, dispatch_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &dispid));
  // The same DISPID as for the usual spelling, MailPort.
  EXPECT_EQ(2, dispid);
}

TEST_F(DispatchTest, ParameterNamesMapWithTheMember) {
  // The member's name comes first and its parameters follow in any order. Here bUID is asked for
  // before strMailbox although it stands later in the signature.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"CopyMessages"), const_cast<LPOLESTR>(L"bUID"),
                      const_cast<LPOLESTR>(L"strMailbox")};
  DISPID ids[3] = {};
  ASSERT_EQ(S_OK, dispatch_->GetIDsOfNames(IID_NULL, names, 3, LOCALE_USER_DEFAULT, ids));
  EXPECT_EQ(28, ids[0]);
  // Positions count from 0, so bUID is the fourth parameter and strMailbox the first.
  EXPECT_EQ(3, ids[1]);  // parameter positions
  EXPECT_EQ(0, ids[2]);
}

TEST_F(DispatchTest, UnknownNamesAndInterfacesAreRefused) {
  LPOLESTR name = const_cast<LPOLESTR>(L"NoSuchMember");
  DISPID dispid = 0;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &dispid));
  // The variable starts at 0, so DISPID_UNKNOWN must have been written by the failed call.
  EXPECT_EQ(DISPID_UNKNOWN, dispid);
  // A name that does exist is used now, so the interface ID is the only thing left to refuse. That
  // argument is reserved and must be IID_NULL. The Invoke below makes the same check with a valid
  // DISPID, 2.
  name = const_cast<LPOLESTR>(L"MailPort");
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
            dispatch_->GetIDsOfNames(IID_IWFIMAP4, &name, 1, LOCALE_USER_DEFAULT, &dispid));
  DISPPARAMS none{};
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, dispatch_->Invoke(2, IID_IWFIMAP4, LOCALE_USER_DEFAULT,
                                                        DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr));
  // The interface ID is right this time and 30 is a DISPID without a member, so the lookup of the
  // member is what fails.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, dispatch_->Invoke(30, IID_NULL, LOCALE_USER_DEFAULT,
                                                      DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
}

TEST_F(DispatchTest, TypeInfoIsTheInterfaceDescription) {
  UINT count = 0;
  ASSERT_EQ(S_OK, dispatch_->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  Ptr<ITypeInfo> info;
  ASSERT_EQ(S_OK, dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  // The description is that of the interface, not of the coclass that IProvideClassInfo gives.
  EXPECT_TRUE(IsEqualGUID(IID_IWFIMAP4, attributes->guid));
  info->ReleaseTypeAttr(attributes);
  Ptr<ITypeInfo> none;
  // One type info means that index 0 is the only valid one.
  EXPECT_EQ(DISP_E_BADINDEX, dispatch_->GetTypeInfo(1, LOCALE_USER_DEFAULT, none.put()));
  EXPECT_EQ(E_POINTER, dispatch_->GetTypeInfoCount(nullptr));
}

TEST_F(DispatchTest, LongPropertiesRoundTrip) {
  const struct {
    const wchar_t* name;
    LONG value;
  } cases[] = {{L"MailPort", 993}, {L"TimeOut", 7}, {L"EventLogging", 1}, {L"OptionFlags", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    ASSERT_EQ(S_OK, PutProperty(dispatch_.get(), c.name, Long(c.value)));
    // A new Variant for each case starts out empty, so a value left from the case before cannot
    // satisfy the checks.
    Variant result;
    ASSERT_EQ(S_OK, GetProperty(dispatch_.get(), c.name, result.get()));
    ASSERT_EQ(VT_I4, V_VT(result.get()));
    EXPECT_EQ(c.value, V_I4(result.get()));
  }
}

TEST_F(DispatchTest, StringPropertiesRoundTripAndCoerce) {
  Variant tag;
  V_VT(tag.get()) = VT_BSTR;
  V_BSTR(tag.get()) = SysAllocString(L"client value");
  // The VARIANT is copied by value, but the string inside is shared with the copy. Its owner is
  // still tag, which frees it once at the end of the test; PutProperty must not clear its
  // argument.
  ASSERT_EQ(S_OK, PutProperty(dispatch_.get(), L"Tag", *tag.get()));
  Variant result;
  ASSERT_EQ(S_OK, GetProperty(dispatch_.get(), L"Tag", result.get()));
  ASSERT_EQ(VT_BSTR, V_VT(result.get()));
  EXPECT_STREQ(L"client value", V_BSTR(result.get()));

  // A number where a string is expected is converted, as scripts rely on.
  ASSERT_EQ(S_OK, PutProperty(dispatch_.get(), L"Tag", Long(42)));
  Variant coerced;
  ASSERT_EQ(S_OK, GetProperty(dispatch_.get(), L"Tag", coerced.get()));
  EXPECT_STREQ(L"42", V_BSTR(coerced.get()));

  // And a string where a long is expected.
  Variant port;
  V_VT(port.get()) = VT_BSTR;
  V_BSTR(port.get()) = SysAllocString(L"1143");
  ASSERT_EQ(S_OK, PutProperty(dispatch_.get(), L"MailPort", *port.get()));
  // The value is read through the vtable and not through Invoke, which shows that the text "1143"
  // was stored as the number 1143 and that both halves of the interface share one property.
  LONG stored = 0;
  ASSERT_EQ(S_OK, object_->get_MailPort(&stored));
  EXPECT_EQ(1143, stored);
}

TEST_F(DispatchTest, MethodsAndReadOnlyProperties) {
  Variant version;
  ASSERT_EQ(S_OK, GetProperty(dispatch_.get(), L"Version", version.get()));
  ASSERT_EQ(VT_BSTR, V_VT(version.get()));
  EXPECT_NE(0u, SysStringLen(V_BSTR(version.get())));

  Variant connected;
  // The method's out value comes back as the Invoke result, so it does not count as an argument
  // and none are passed.
  ASSERT_EQ(S_OK, InvokeByName(dispatch_.get(), L"IsConnected", DISPATCH_METHOD, nullptr, 0, connected.get()));
  ASSERT_EQ(VT_I4, V_VT(connected.get()));
  EXPECT_EQ(0, V_I4(connected.get()));

  Variant error;
  ASSERT_EQ(S_OK, InvokeByName(dispatch_.get(), L"GetLastErrorString", DISPATCH_METHOD, nullptr, 0,
                               error.get()));
  ASSERT_EQ(VT_BSTR, V_VT(error.get()));
  // A new object has no error to report. SysStringLen gives 0 for a null BSTR as well, so null and
  // empty both pass.
  EXPECT_EQ(0u, SysStringLen(V_BSTR(error.get())));

  // Version has no put.
  Variant text;
  V_VT(text.get()) = VT_BSTR;
  V_BSTR(text.get()) = SysAllocString(L"9, 9, 9, 9");
  // Any code other than S_OK will do; the test does not depend on which error a put to a read-only
  // property gives.
  EXPECT_NE(S_OK, PutProperty(dispatch_.get(), L"Version", *text.get()));
}

TEST_F(DispatchTest, WrongArgumentCountIsRefused) {
  VARIANT args[2] = {Long(1), Long(2)};
  Variant result;
  // Both directions are covered: IsConnected takes no arguments and gets two, while Connect needs
  // a server and gets none.
  EXPECT_EQ(DISP_E_BADPARAMCOUNT,
            InvokeByName(dispatch_.get(), L"IsConnected", DISPATCH_METHOD, args, 2, result.get()));
  EXPECT_EQ(DISP_E_BADPARAMCOUNT,
            InvokeByName(dispatch_.get(), L"Connect", DISPATCH_METHOD, nullptr, 0, result.get()));
}

TEST_F(DispatchTest, CallbacksAreSetThroughDispatch) {
  VARIANT args[2] = {Long(0), Long(0)};  // last argument first
  // The result pointer is null, as when a script ignores what a method returns. The call has to
  // succeed without a place to put the value.
  EXPECT_EQ(S_OK, InvokeByName(dispatch_.get(), L"SetStatusCallback", DISPATCH_METHOD, args, 2, nullptr));
  EXPECT_EQ(S_OK, InvokeByName(dispatch_.get(), L"SetOnAlertCallback", DISPATCH_METHOD, args, 2, nullptr));
}

}  // namespace
}  // namespace comtest
