// The connection point of _IWFIMAP4Events, driven by C++ sinks (script
// hosts under Wine cannot sink events).
#include <gtest/gtest.h>

#include <olectl.h>

#include <vector>

#include "com_test_support.h"

namespace comtest {
namespace {

// A sink that records what is asked of it and fails the test on any call
// it does not expect. Its count starts at 1, held by the test.
class FakeSink : public IDispatch {
 public:
  // The flag picks the kind of client: true answers for the event interface and for IDispatch,
  // false for IDispatch alone.
  explicit FakeSink(bool has_event_interface) : has_event_interface_(has_event_interface) {}
  virtual ~FakeSink() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    // The request is recorded before it is answered, so refused interfaces are listed too and the
    // order of asking can be checked.
    asked_.push_back(iid);
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        (has_event_interface_ && IsEqualIID(iid, DIID__IWFIMAP4Events))) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // The count never deletes the sink, because the sinks are locals of the tests. It can therefore
  // still be read after the component has let go, and a missing or extra Release shows as a wrong
  // number.
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return Unexpected("GetTypeInfoCount"); }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Unexpected("GetTypeInfo"); }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return Unexpected("GetIDsOfNames");
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    // Nothing in these tests raises an event.
    return Unexpected("Invoke");
  }

  ULONG refs() const { return refs_; }
  const std::vector<IID>& asked() const { return asked_; }

 private:
  HRESULT Unexpected(const char* call) {
    // ADD_FAILURE marks the test as failed but does not leave the function, so the component still
    // gets an ordinary error code back.
    ADD_FAILURE() << "unexpected call: " << call;
    return E_NOTIMPL;
  }
  const bool has_event_interface_;
  ULONG refs_ = 1;
  std::vector<IID> asked_;
};

// Something that is not a dispatch interface at all.
class NotASink : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // Only IUnknown is answered, so a request for the event interface and one for IDispatch both
    // fail.
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  ULONG refs_ = 1;
};

class ConnectionPointTest : public testing::Test {
 protected:
  // The container comes from the object and the point from the container. Each Ptr holds its own
  // reference, so a test that wants the object gone must reset all three.
  void SetUp() override {
    object_ = CreateMain();
    ASSERT_TRUE(object_);
    container_ = object_.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
    ASSERT_TRUE(container_);
    ASSERT_EQ(S_OK, container_->FindConnectionPoint(DIID__IWFIMAP4Events, point_.put()));
    ASSERT_TRUE(point_);
  }
  Ptr<IWFIMAP4> object_;
  Ptr<IConnectionPointContainer> container_;
  Ptr<IConnectionPoint> point_;
};

TEST_F(ConnectionPointTest, DescribesItself) {
  IID iid;
  ASSERT_EQ(S_OK, point_->GetConnectionInterface(&iid));
  EXPECT_TRUE(IsEqualIID(DIID__IWFIMAP4Events, iid));
  Ptr<IConnectionPointContainer> back;
  ASSERT_EQ(S_OK, point_->GetConnectionPointContainer(back.put()));
  // COM guarantees a stable pointer only for IUnknown, so both sides are asked for it before they
  // are compared. The temporary Ptrs live until the end of the statement, which keeps both
  // pointers valid for the comparison.
  EXPECT_EQ(object_.query<IUnknown>(IID_IUnknown).get(), back.query<IUnknown>(IID_IUnknown).get());
  EXPECT_EQ(E_POINTER, point_->GetConnectionInterface(nullptr));
}

TEST_F(ConnectionPointTest, OnlyTheEventInterfaceHasAConnectionPoint) {
  for (const IID* iid : {&IID_IDispatch, &IID_IWFIMAP4, &IID_IPropertyNotifySink}) {
    // The pointer starts as a non-null value, so the check below proves that the failed call
    // itself wrote null.
    IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container_->FindConnectionPoint(*iid, &point));
    EXPECT_EQ(nullptr, point);
  }
  EXPECT_EQ(E_POINTER, container_->FindConnectionPoint(DIID__IWFIMAP4Events, nullptr));
}

TEST_F(ConnectionPointTest, EnumeratesItsOnePoint) {
  Ptr<IEnumConnectionPoints> points;
  ASSERT_EQ(S_OK, container_->EnumConnectionPoints(points.put()));
  IConnectionPoint* got[2] = {};
  ULONG fetched = 0;
  // Two are asked for and one exists, so Next delivers the one and returns S_FALSE. The count, not
  // the HRESULT, tells how many entries are filled.
  EXPECT_EQ(S_FALSE, points->Next(2, got, &fetched));
  ASSERT_EQ(1u, fetched);
  EXPECT_EQ(point_.get(), got[0]);
  // Next hands out a counted reference in a raw pointer, so it has to be released by hand.
  got[0]->Release();
  EXPECT_EQ(S_OK, points->Reset());
  Ptr<IEnumConnectionPoints> clone;
  ASSERT_EQ(S_OK, points->Clone(clone.put()));
  // The clone starts where the original stands, which is the beginning after Reset. The first Skip
  // passes the only entry, and the second has nothing left to pass.
  EXPECT_EQ(S_OK, clone->Skip(1));
  EXPECT_EQ(S_FALSE, clone->Skip(1));
}

TEST_F(ConnectionPointTest, CookiesAreSlotsPlusOneAndFreedSlotsAreReused) {
  FakeSink first(true), second(true), third(true);
  DWORD cookie1 = 0, cookie2 = 0, cookie3 = 0;
  ASSERT_EQ(S_OK, point_->Advise(&first, &cookie1));
  ASSERT_EQ(S_OK, point_->Advise(&second, &cookie2));
  EXPECT_EQ(1u, cookie1);
  EXPECT_EQ(2u, cookie2);
  ASSERT_EQ(S_OK, point_->Unadvise(cookie1));
  // Slot 0 is free and slot 1 is still taken, so the third sink goes into slot 0 and gets cookie
  // 1, not 3.
  ASSERT_EQ(S_OK, point_->Advise(&third, &cookie3));
  EXPECT_EQ(1u, cookie3);
  // The sinks are locals and are destroyed before the fixture releases the point. A connection
  // left open here would leave the component with a pointer to a dead sink.
  EXPECT_EQ(S_OK, point_->Unadvise(cookie2));
  EXPECT_EQ(S_OK, point_->Unadvise(cookie3));
}

TEST_F(ConnectionPointTest, WrongCookiesAreRefused) {
  FakeSink sink(true);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point_->Advise(&sink, &cookie));
  // A cookie is its slot plus one, so 0 names no slot, and taking one from it would wrap around.
  // The other two values are the slot just past the one in use and the largest possible cookie.
  for (DWORD wrong : {DWORD{0}, cookie + 1, DWORD{0xFFFFFFFF}}) {
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point_->Unadvise(wrong)) << wrong;
  }
  EXPECT_EQ(S_OK, point_->Unadvise(cookie));
  // A cookie is good for one Unadvise; the slot it names is empty now.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point_->Unadvise(cookie));
}

TEST_F(ConnectionPointTest, AdviseAsksForTheEventInterfaceFirst) {
  FakeSink sink(true);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point_->Advise(&sink, &cookie));
  ASSERT_FALSE(sink.asked().empty());
  EXPECT_TRUE(IsEqualIID(DIID__IWFIMAP4Events, sink.asked().front()));
  point_->Unadvise(cookie);
}

TEST_F(ConnectionPointTest, APlainDispatchSinkIsAccepted) {
  FakeSink sink(false);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point_->Advise(&sink, &cookie));
  EXPECT_NE(0u, cookie);
  // The first two requests are fixed, and further ones are allowed. The size has to be asserted
  // first, since the lines below index into the list.
  ASSERT_GE(sink.asked().size(), 2u);
  EXPECT_TRUE(IsEqualIID(DIID__IWFIMAP4Events, sink.asked()[0]));
  EXPECT_TRUE(IsEqualIID(IID_IDispatch, sink.asked()[1]));
  EXPECT_EQ(S_OK, point_->Unadvise(cookie));
}

TEST_F(ConnectionPointTest, BadSinksAreRefused) {
  NotASink not_a_sink;
  // The cookie starts as a nonzero value, so reading 0 afterwards shows that the refused Advise
  // cleared it.
  DWORD cookie = 77;
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point_->Advise(&not_a_sink, &cookie));
  EXPECT_EQ(0u, cookie);
  // Back at the starting count: whatever Advise took while it was asking has been released.
  EXPECT_EQ(1u, not_a_sink.refs_);
  cookie = 77;
  EXPECT_EQ(E_POINTER, point_->Advise(nullptr, &cookie));
  EXPECT_EQ(0u, cookie);
  FakeSink sink(true);
  EXPECT_EQ(E_POINTER, point_->Advise(&sink, nullptr));
  EXPECT_EQ(1u, sink.refs());
}

TEST_F(ConnectionPointTest, SinkReferencesAreGivenBack) {
  FakeSink sink(true);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point_->Advise(&sink, &cookie));
  // One reference is the test's and one is the connection's.
  EXPECT_EQ(2u, sink.refs());
  ASSERT_EQ(S_OK, point_->Unadvise(cookie));
  EXPECT_EQ(1u, sink.refs());

  // A client that never unadvises: the object lets go when it goes.
  ASSERT_EQ(S_OK, point_->Advise(&sink, &cookie));
  // All three pointers have to go before the object can be destroyed. The sink's count then falls
  // from 2 to 1 without an Unadvise.
  point_.reset();
  container_.reset();
  object_.reset();
  EXPECT_EQ(1u, sink.refs());
  EXPECT_EQ(S_OK, ComponentCanUnloadNow());
}

TEST_F(ConnectionPointTest, EnumeratesConnections) {
  FakeSink first(true), second(false);
  DWORD cookie1 = 0, cookie2 = 0;
  ASSERT_EQ(S_OK, point_->Advise(&first, &cookie1));
  ASSERT_EQ(S_OK, point_->Advise(&second, &cookie2));
  Ptr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point_->EnumConnections(connections.put()));
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, connections->Next(3, data, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(cookie1, data[0].dwCookie);
  // Each sink has a single COM base, so its IUnknown and IDispatch pointers are the same address
  // and can be compared directly.
  EXPECT_EQ(static_cast<IUnknown*>(&first), data[0].pUnk);
  EXPECT_EQ(cookie2, data[1].dwCookie);
  EXPECT_EQ(static_cast<IUnknown*>(&second), data[1].pUnk);
  // Every CONNECTDATA filled in carries a reference that belongs to the caller. Without these
  // releases the counts below would be one too high.
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  // The enumerator holds its own references until it goes.
  ASSERT_EQ(S_OK, point_->Unadvise(cookie1));
  ASSERT_EQ(S_OK, point_->Unadvise(cookie2));
  // The connection's reference is gone, which leaves the test's and the enumerator's. The
  // enumerator works from its own copy of the list, so Unadvise does not disturb it.
  EXPECT_EQ(2u, first.refs());
  connections.reset();
  EXPECT_EQ(1u, first.refs());
  EXPECT_EQ(1u, second.refs());
}

TEST_F(ConnectionPointTest, NoEventWithoutANotificationWindow) {
  // Without a notification window Connect raises no Status event; the
  // sink fails the test if it is invoked.
  FakeSink sink(true);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point_->Advise(&sink, &cookie));
  const int port = UnusedLoopbackPort();
  ASSERT_EQ(S_OK, object_->put_MailPort(port));
  Bstr server(L"127.0.0.1");
  long result = 0;
  ASSERT_EQ(S_OK, object_->Connect(server.get(), &result));
  // The attempt really ran and was refused, so the sink had its chance to be called.
  EXPECT_EQ(10061, result);
  EXPECT_EQ(S_OK, point_->Unadvise(cookie));
}

}  // namespace
}  // namespace comtest
