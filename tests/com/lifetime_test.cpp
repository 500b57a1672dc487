// Object lifetime and the module's lock count: DllCanUnloadNow answers
// S_OK only when no object, connection point, enumerator or server lock
// is left, which also makes it the leak check of these tests.
#include <gtest/gtest.h>

#include "com_test_support.h"

namespace comtest {
namespace {

TEST(LifetimeTest, ModuleIsHeldWhileAnObjectLives) {
  Ptr<IWFIMAP4> object = CreateMain();
  ASSERT_TRUE(object);
  EXPECT_EQ(S_FALSE, ComponentCanUnloadNow());
  object.reset();
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

TEST(LifetimeTest, ReferenceCountsBalance) {
  Ptr<IWFIMAP4> object = CreateMain();
  ASSERT_TRUE(object);
  const ULONG base = RefCount(object.get());
  {
    auto dispatch = object.query<IDispatch>(IID_IDispatch);
    auto container = object.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
    auto errors = object.query<ISupportErrorInfo>(IID_ISupportErrorInfo);
    EXPECT_EQ(base + 3, RefCount(object.get()));
  }
  EXPECT_EQ(base, RefCount(object.get()));

  // Members that fail or hand out strings keep no reference.
  Bstr text;
  object->get_Version(text.put());
  long result = 0;
  object->Connect(nullptr, &result);
  object->Noop(&result);
  EXPECT_EQ(base, RefCount(object.get()));
}

TEST(LifetimeTest, AConnectionPointKeepsItsObject) {
  Ptr<IWFIMAP4> object = CreateMain();
  ASSERT_TRUE(object);
  Ptr<IConnectionPoint> point;
  {
    auto container = object.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IWFIMAP4Events, point.put()));
  }
  object.reset();
  EXPECT_EQ(S_FALSE, ComponentCanUnloadNow());
  IID iid;
  EXPECT_EQ(S_OK, point->GetConnectionInterface(&iid));
  point.reset();
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

TEST(LifetimeTest, AnEnumeratorOutlivesItsObject) {
  Ptr<IWFIMAP4> object = CreateMain();
  ASSERT_TRUE(object);
  Ptr<IEnumConnectionPoints> points;
  {
    auto container = object.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(points.put()));
  }
  object.reset();
  // The enumerator holds the connection point, which holds the object.
  EXPECT_EQ(S_FALSE, ComponentCanUnloadNow());
  Ptr<IConnectionPoint> point;
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, points->Next(1, point.put(), &fetched));
  EXPECT_EQ(1u, fetched);
  point.reset();
  points.reset();
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

TEST(LifetimeTest, LockServerHoldsTheModule) {
  Ptr<IClassFactory> factory;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_WrenfoldIMAP4, CLSCTX_INPROC_SERVER, nullptr,
                                   IID_IClassFactory, factory.put_void()));
  // A class object alone does not hold the module.
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
  ASSERT_EQ(S_OK, factory->LockServer(TRUE));
  ASSERT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_FALSE, ComponentCanUnloadNow());
  ASSERT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_FALSE, ComponentCanUnloadNow());
  ASSERT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

TEST(LifetimeTest, ManyObjectsComeAndGo) {
  for (int i = 0; i < 200; ++i) {
    Ptr<IWFIMAP4> object = CreateMain();
    ASSERT_TRUE(object) << i;
    Bstr tag(L"x");
    object->put_Tag(tag.get());
  }
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

}  // namespace
}  // namespace comtest
