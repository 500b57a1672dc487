/*
 * Exercises wfcom::DispatchObject and wfcom::CreateInstance through a small class built on them.
 * The tests cover identity, type-library dispatch, aggregation and failed construction. Each
 * object counts itself in g_live, and the fixture compares that count and the module's lock count
 * around every test, so a leaked reference fails the test even if its own expectations hold.
 */
#include "com/dispatch_object.h"

#include <gtest/gtest.h>

#include <olectl.h>

#include <atomic>

#include "com/com_ptr.h"
#include "com/module.h"
#include "kit_test_module.h"

namespace {

// Raised and lowered by TestObject's constructor and destructor, so it shows whether an object was
// really destroyed.
std::atomic<int> g_live{0};
std::atomic<bool> g_fail_construction{false};

// A class written on the kit as a class of the component would be: the
// type library's dispinterface IFontDisp stands in for a dual interface.
class TestObject final : public wfcom::DispatchObject<TestObject, IFontDisp> {
 public:
  TestObject() { ++g_live; }
  ~TestObject() { --g_live; }
  // Lets a test fail creation after the C++ constructor has already run and counted the object.
  HRESULT FinalConstruct() { return g_fail_construction ? E_FAIL : S_OK; }
};

// An outer object that only counts the references its inner object takes.
class CountingOuter final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    // Refusing every interface makes it visible when a query has been passed to the outer object.
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

// Takes the lock count before each test and expects it back afterwards. TearDown runs when the
// test body's smart pointers are gone, so they need no explicit reset.
class DispatchObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    // The type library must be described before an object is asked for type information.
    kittest::UseTestModule();
    g_fail_construction = false;
    locks_before_ = wfcom::ModuleLockCount();
  }
  void TearDown() override {
    EXPECT_EQ(0, g_live.load());
    EXPECT_EQ(locks_before_, wfcom::ModuleLockCount());
  }

  wfcom::com_ptr<IDispatch> Create() {
    wfcom::com_ptr<IDispatch> made;
    EXPECT_EQ(S_OK, wfcom::CreateInstance<TestObject>(nullptr, IID_IDispatch, made.put_void()));
    return made;
  }

  long locks_before_ = 0;
};

TEST_F(DispatchObjectTest, AnswersItsInterfacesWithOneIdentity) {
  wfcom::com_ptr<IDispatch> object = Create();
  ASSERT_TRUE(object);
  EXPECT_EQ(1, g_live.load());
  // A living object holds exactly one module lock.
  EXPECT_EQ(locks_before_ + 1, wfcom::ModuleLockCount());

  wfcom::com_ptr<IUnknown> unknown;
  wfcom::com_ptr<IUnknown> again;
  ASSERT_EQ(S_OK, object.query(IID_IUnknown, unknown));
  wfcom::com_ptr<IFontDisp> font;
  ASSERT_EQ(S_OK, object.query(__uuidof(IFontDisp), font));
  ASSERT_EQ(S_OK, font.query(IID_IUnknown, again));
  // COM identity: asking any interface of an object for IUnknown must give the same pointer, here
  // by way of IDispatch and IFontDisp.
  EXPECT_EQ(unknown.get(), again.get());

  wfcom::com_ptr<ISupportErrorInfo> errors;
  ASSERT_EQ(S_OK, object.query(IID_ISupportErrorInfo, errors));
  EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(__uuidof(IFontDisp)));
  // Rich errors are claimed for the object's own interface and not for plain IDispatch.
  EXPECT_EQ(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IDispatch));

  wfcom::com_ptr<IConnectionPointContainer> none;
  EXPECT_EQ(E_NOINTERFACE, object.query(IID_IConnectionPointContainer, none));
  EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr));
}

TEST_F(DispatchObjectTest, DispatchGoesThroughTheTypeInformation) {
  wfcom::com_ptr<IDispatch> object = Create();
  UINT count = 0;
  ASSERT_EQ(S_OK, object->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  wfcom::com_ptr<ITypeInfo> info;
  // The object has one type description, so index 0 is the only valid one; a bad index leaves the
  // pointer null.
  EXPECT_EQ(DISP_E_BADINDEX, object->GetTypeInfo(1, 0, info.put()));
  EXPECT_FALSE(info);
  ASSERT_EQ(S_OK, object->GetTypeInfo(0, 0, info.put()));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  EXPECT_TRUE(IsEqualGUID(__uuidof(IFontDisp), attributes->guid));
  info->ReleaseTypeAttr(attributes);

  LPOLESTR name = const_cast<LPOLESTR>(L"Name");
  DISPID dispid = -1;
  ASSERT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid));
  EXPECT_EQ(DISPID_FONT_NAME, dispid);
  // The IID parameter is reserved in IDispatch and must be IID_NULL.
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, object->GetIDsOfNames(IID_IDispatch, &name, 1, 0, &dispid));
}

TEST_F(DispatchObjectTest, AnAggregatedObjectCountsOnItsOuterObject) {
  // Declared before the smart pointers so that it outlives them, as they may still release
  // references on it.
  CountingOuter outer;
  wfcom::com_ptr<IUnknown> inner;
  // Under aggregation only IUnknown may be asked for at creation, since the outer object needs the
  // inner's own, non-delegating one.
  EXPECT_EQ(CLASS_E_NOAGGREGATION,
            wfcom::CreateInstance<TestObject>(&outer, IID_IDispatch, inner.put_void()));
  ASSERT_EQ(S_OK, wfcom::CreateInstance<TestObject>(&outer, IID_IUnknown, inner.put_void()));
  // Creation leaves no reference on the outer object, which would otherwise form a cycle with its
  // inner.
  EXPECT_EQ(1u, outer.refs);

  wfcom::com_ptr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, inner.query(IID_IDispatch, dispatch));
  EXPECT_EQ(2u, outer.refs);  // the interface's reference went to the outer object
  // Its IUnknown is the outer object's.
  wfcom::com_ptr<IUnknown> identity;
  // The query goes to CountingOuter, whose refusal comes back unchanged.
  EXPECT_EQ(E_NOINTERFACE, dispatch.query(IID_IUnknown, identity));
  dispatch.reset();
  EXPECT_EQ(1u, outer.refs);
  // Dropping the interface released the outer object's count, not the inner object, which lives
  // on.
  EXPECT_EQ(1, g_live.load());
  inner.reset();  // the inner unknown owns the object
}

TEST_F(DispatchObjectTest, AFailedConstructionDestroysTheObject) {
  // That the object is destroyed is checked in TearDown, where g_live must be back at zero.
  g_fail_construction = true;
  wfcom::com_ptr<IDispatch> object;
  EXPECT_EQ(E_FAIL, wfcom::CreateInstance<TestObject>(nullptr, IID_IDispatch, object.put_void()));
  EXPECT_FALSE(object);
  EXPECT_EQ(E_POINTER, wfcom::CreateInstance<TestObject>(nullptr, IID_IDispatch, nullptr));
}

}  // namespace
