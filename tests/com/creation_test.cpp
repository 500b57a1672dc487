// Creation through COM: both ProgIDs, the class object, the interfaces an
// object answers and its identity.
#include <gtest/gtest.h>

#include "com_test_support.h"

namespace comtest {
namespace {

TEST(CreationTest, BothProgIdsCreateTheSameClass) {
  // One name carries a version suffix and the other does not. Both must lead to the same CLSID.
  for (const wchar_t* progid : {L"Wrenfold.IMAP4", L"Wrenfold.IMAP4.5"}) {
    SCOPED_TRACE(Narrow(progid));
    Ptr<IWFIMAP4> object = CreateByProgId(progid);
    ASSERT_TRUE(object);
    auto class_info = object.query<IProvideClassInfo2>(IID_IProvideClassInfo2);
    ASSERT_TRUE(class_info);
    Ptr<ITypeInfo> info;
    ASSERT_EQ(S_OK, class_info->GetClassInfo(info.put()));
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(CLSID_WrenfoldIMAP4, attributes->guid));
    EXPECT_EQ(TKIND_COCLASS, attributes->typekind);
    // The attributes belong to the type info and are given back through it while it is still held.
    // The two checks above are EXPECTs, so a mismatch does not skip this call.
    info->ReleaseTypeAttr(attributes);
  }
}

TEST(CreationTest, DefaultSourceInterfaceIsTheEvents) {
  Ptr<IWFIMAP4> object = CreateMain();
  ASSERT_TRUE(object);
  auto class_info = object.query<IProvideClassInfo2>(IID_IProvideClassInfo2);
  ASSERT_TRUE(class_info);
  GUID guid;
  ASSERT_EQ(S_OK, class_info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid));
  EXPECT_TRUE(IsEqualGUID(DIID__IWFIMAP4Events, guid));
  // The kind is checked before the GUID is written: an unknown one is an invalid argument, while a
  // null target is a pointer error.
  EXPECT_EQ(E_INVALIDARG, class_info->GetGUID(12345, &guid));
  EXPECT_EQ(E_POINTER, class_info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr));
}

TEST(CreationTest, AnswersItsInterfacesWithOneIdentity) {
  Ptr<IWFIMAP4> object = CreateMain();
  ASSERT_TRUE(object);
  auto identity = object.query<IUnknown>(IID_IUnknown);
  ASSERT_TRUE(identity);
  const IID* answered[] = {&IID_IUnknown,     &IID_IDispatch,       &IID_IWFIMAP4,
                           &IID_IConnectionPointContainer, &IID_ISupportErrorInfo,
                           &IID_IProvideClassInfo, &IID_IProvideClassInfo2};
  for (const IID* iid : answered) {
    Ptr<IUnknown> answer;
    // Every COM interface begins with the IUnknown methods, so any answer can be held in a
    // Ptr<IUnknown>. The pointer itself may differ from one interface to the next.
    ASSERT_EQ(S_OK, object->QueryInterface(*iid, answer.put_void()));
    ASSERT_TRUE(answer);
    auto back = answer.query<IUnknown>(IID_IUnknown);
    // Only the pointer returned for IID_IUnknown identifies an object, so each answer is asked for
    // it again before comparing.
    EXPECT_EQ(identity.get(), back.get());
  }
  // The class factory and the connection point are reached by other calls, not by querying the
  // object. The event interface is one that clients implement and the object calls.
  const IID* refused[] = {&IID_IClassFactory, &IID_IConnectionPoint, &IID_IPersist,
                          &DIID__IWFIMAP4Events, &IID_IMarshal};
  for (const IID* iid : refused) {
    // A non-null start shows that the refusal itself clears the pointer.
    void* answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*iid, &answer));
    EXPECT_EQ(nullptr, answer);
  }
  EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr));
}

TEST(CreationTest, ClassObjectCreatesAndRefusesUnknownClasses) {
  Ptr<IClassFactory> factory;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_WrenfoldIMAP4, CLSCTX_INPROC_SERVER, nullptr,
                                   IID_IClassFactory, factory.put_void()));
  Ptr<IWFIMAP4> object;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IWFIMAP4, object.put_void()));
  EXPECT_TRUE(object);
  Ptr<IUnknown> refused;
  // Here the class exists but its objects lack the interface asked for, so the caller gets the
  // error and no object.
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, refused.put_void()));
  EXPECT_FALSE(refused);
  EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IWFIMAP4, nullptr));

  // CoGetClassObject above has loaded the DLL, so its handle can be found without loading it
  // again.
  HMODULE module = GetModuleHandleW(L"wfimap4.dll");
  ASSERT_NE(nullptr, module);
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto get_class_object =
      reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  ASSERT_NE(nullptr, get_class_object);
  void* out = reinterpret_cast<void*>(1);
  // An interface ID is passed where a CLSID belongs: a well-formed GUID that names no class of
  // this module.
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, get_class_object(IID_IWFIMAP4, IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  Ptr<IClassFactory> direct;
  EXPECT_EQ(S_OK, get_class_object(CLSID_WrenfoldIMAP4, IID_IClassFactory, direct.put_void()));
  EXPECT_TRUE(direct);
}

}  // namespace
}  // namespace comtest
