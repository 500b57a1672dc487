// Aggregation: the main object inside an outer object.
#include <gtest/gtest.h>

#include <vector>

#include "com_test_support.h"

namespace comtest {
namespace {

// An outer object that aggregates the main object and forwards every
// interface but IUnknown to it.
class Outer : public IUnknown {
 public:
  HRESULT Aggregate() {
    return CoCreateInstance(CLSID_WrenfoldIMAP4, this, CLSCTX_INPROC_SERVER, IID_IUnknown,
                            inner_.put_void());
  }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    forwarded_.push_back(iid);
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    if (!inner_) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return inner_->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }

  void ReleaseInner() { inner_.reset(); }
  IUnknown* inner() const { return inner_.get(); }
  ULONG refs() const { return refs_; }
  std::vector<IID> forwarded_;

 private:
  ULONG refs_ = 1;
  Ptr<IUnknown> inner_;
};

TEST(AggregationTest, InnerUnknownDelegatesToTheOuterObject) {
  Outer outer;
  ASSERT_EQ(S_OK, outer.Aggregate());
  ASSERT_NE(nullptr, outer.inner());
  EXPECT_NE(static_cast<IUnknown*>(&outer), outer.inner());
  // Making the inner object leaves the outer object's count alone.
  EXPECT_EQ(1u, outer.refs());

  {
    Ptr<IWFIMAP4> object;
    ASSERT_EQ(S_OK, outer.inner()->QueryInterface(IID_IWFIMAP4, object.put_void()));
    // The interface's references are the outer object's.
    EXPECT_EQ(2u, outer.refs());

    // Its IUnknown is the outer object, and queries go there.
    Ptr<IUnknown> identity;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, identity.put_void()));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.get());
    outer.forwarded_.clear();
    Ptr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IConnectionPointContainer, container.put_void()));
    ASSERT_FALSE(outer.forwarded_.empty());
    EXPECT_TRUE(IsEqualIID(IID_IConnectionPointContainer, outer.forwarded_.front()));

    // The object still works through the aggregate.
    ASSERT_EQ(S_OK, object->put_MailPort(4143));
    long port = 0;
    ASSERT_EQ(S_OK, object->get_MailPort(&port));
    EXPECT_EQ(4143, port);
  }
  EXPECT_EQ(1u, outer.refs());
  EXPECT_EQ(S_FALSE, ComponentCanUnloadNow());
  outer.ReleaseInner();
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

TEST(AggregationTest, OtherInterfacesCannotBeAggregated) {
  Outer outer;
  for (const IID* iid : {&IID_IWFIMAP4, &IID_IDispatch, &IID_IConnectionPointContainer}) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_WrenfoldIMAP4, &outer, CLSCTX_INPROC_SERVER, *iid, &out));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(1u, outer.refs());
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

}  // namespace
}  // namespace comtest
