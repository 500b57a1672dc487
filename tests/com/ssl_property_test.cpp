// SSL: the secure-channel add-on set on the main object, read back, and
// carrying the connection through its table; the certificate error of a
// failed secure connection reported to the add-on's SSL error object.
// The add-on is the test's own (test_secure_channel.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "com_test_support.h"
#include "event_sink.h"
#include "support/dovecot_env.h"
#include "support/fake_imap_server.h"
#include "test_secure_channel.h"
#include "vbscript_host.h"

namespace comtest {
namespace {

using wftest::FakeImapServer;

// What the add-on's connect entry returns when it fails for security:
// the engine's "secure channel failed".
constexpr int kSecureChannelFailed = 20;
// A connect failure of the add-on that no plain connect gives.
constexpr int kAddOnConnectFailure = 4711;

// Borrows the pointer without AddRef, so the VARIANT must not be cleared. A null object gives
// VT_DISPATCH with a null pointer, which removes the add-on; that is not the same as VT_EMPTY,
// which put_SSL refuses.
VARIANT DispatchValue(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_DISPATCH;
  V_DISPATCH(&value) = object;
  return value;
}

// COM guarantees a stable pointer per object only for IUnknown, so both sides are queried for it
// before comparing. Two nulls count as the same object, and a null never equals a real one.
bool SameObject(IUnknown* a, IUnknown* b) {
  Ptr<IUnknown> ua, ub;
  if (a) a->QueryInterface(IID_IUnknown, ua.put_void());
  if (b) b->QueryInterface(IID_IUnknown, ub.put_void());
  return ua.get() == ub.get();
}

// Holds two add-ons on the test's side and the component under test. Tests tell the plain path
// from the add-on's path by the code a connect returns and by the call counts of each table.
class SslPropertyTest : public testing::Test {
 protected:
  void SetUp() override {
    object_ = CreateMain();
    ASSERT_TRUE(object_);
  }
  void TearDown() override {
    // The component must go first, since it may hold references to the add-ons until it is
    // destroyed. Counting before this would report references that are still legitimate.
    object_.reset();
    // Every reference the component took is given back with it.
    EXPECT_EQ(0u, channel_.references());
    // The error object and the plain object keep counts separate from the channel's, so a leak in
    // the error report shows here and not in the channel's count.
    EXPECT_EQ(0u, channel_.error.references());
    EXPECT_EQ(0u, channel_.plain.references());
    EXPECT_EQ(0u, other_.references());
  }
  HRESULT PutSsl(IDispatch* object) { return object_->put_SSL(DispatchValue(object)); }
  // The object SSL reads back (null for an empty VARIANT); fails the test
  // on any other type.
  Ptr<IDispatch> ReadSsl() {
    // Starts as VT_EMPTY. A VT_DISPATCH with a null pointer also ends as a null result, so callers
    // cannot tell it from an empty value.
    Variant value;
    EXPECT_EQ(S_OK, object_->get_SSL(value.get()));
    Ptr<IDispatch> object;
    if (V_VT(value.get()) == VT_DISPATCH) {
      // QueryInterface takes a reference for the returned Ptr, so the result stays valid once the
      // VARIANT is gone.
      if (V_DISPATCH(value.get())) V_DISPATCH(value.get())->QueryInterface(IID_IDispatch, object.put_void());
    } else {
      EXPECT_EQ(VT_EMPTY, V_VT(value.get()));
    }
    return object;
  }
  // Connect with the add-on's connect entry as the test set it.
  long ConnectToLoopbackKeepingFailure(int port) { return ConnectToLoopback(object_.get(), port); }
  // Connect to a port nobody listens on: 10061 over the plain socket,
  // kAddOnConnectFailure through the add-on.
  long ConnectToNobody() {
    // Only channel_ is armed, and it stays armed: a later connect through it in the same test
    // fails with 4711 too. A connect through another add-on is not affected and would give the
    // socket's own error.
    channel_.connect_failure = kAddOnConnectFailure;
    return ConnectToLoopback(object_.get(), UnusedLoopbackPort());
  }
  std::wstring LastError() {
    Bstr text;
    EXPECT_EQ(S_OK, object_->GetLastErrorString(text.put()));
    return text.str();
  }

  // Members are destroyed in reverse order, so declaring the add-ons before object_ keeps them
  // alive longer than the component, even if TearDown did not reset it.
  TestSecureChannel channel_;
  TestSecureChannel other_;
  Ptr<IWFIMAP4> object_;
};

TEST_F(SslPropertyTest, NoAddOnReadsBackEmpty) {
  EXPECT_FALSE(ReadSsl());
  EXPECT_EQ(E_POINTER, object_->get_SSL(nullptr));
  // channel_ is armed to answer 4711, so 10061, the refused connection of Winsock, shows that its
  // table was not used.
  EXPECT_EQ(10061, ConnectToNobody());
}

TEST_F(SslPropertyTest, AnAddOnIsReadBackAndAskedForItsTableAndValuesOnce) {
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  EXPECT_TRUE(SameObject(ReadSsl().get(), channel_.dispatch()));
  // The three are the table, the active value and the parameter, each read once during the put.
  // Reading SSL back adds none, as it returns the object without asking it again.
  EXPECT_EQ(3, channel_.member_calls());
  EXPECT_EQ(kAddOnConnectFailure, ConnectToNobody());
  EXPECT_EQ(1, channel_.calls(SecureChannelTable::kConnect));
}

TEST_F(SslPropertyTest, PutByReferenceIsAPut) {
  ASSERT_EQ(S_OK, object_->putref_SSL(DispatchValue(channel_.dispatch())));
  EXPECT_TRUE(SameObject(ReadSsl().get(), channel_.dispatch()));
  EXPECT_EQ(kAddOnConnectFailure, ConnectToNobody());
  // A null object removes the add-on through putref just as it does through put.
  EXPECT_EQ(S_OK, object_->putref_SSL(DispatchValue(nullptr)));
  EXPECT_FALSE(ReadSsl());
}

// How scripts reach it: a put by reference ("Set o.SSL = x") and a plain
// put with an object, both through IDispatch.
TEST_F(SslPropertyTest, ThroughDispatchBothPutsSetTheAddOn) {
  Ptr<IDispatch> dispatch = object_.query<IDispatch>(IID_IDispatch);
  ASSERT_TRUE(dispatch);
  for (WORD flags : {WORD(DISPATCH_PROPERTYPUTREF), WORD(DISPATCH_PROPERTYPUT)}) {
    SCOPED_TRACE(flags);
    VARIANT value = DispatchValue(channel_.dispatch());
    ASSERT_EQ(S_OK, InvokeByName(dispatch.get(), L"SSL", flags, &value, 1, nullptr));
    Variant read;
    ASSERT_EQ(S_OK, GetProperty(dispatch.get(), L"SSL", read.get()));
    ASSERT_EQ(VT_DISPATCH, V_VT(read.get()));
    EXPECT_TRUE(SameObject(V_DISPATCH(read.get()), channel_.dispatch()));
    // Each pass ends without an add-on, so the second flag cannot pass on what the first one left
    // behind.
    value = DispatchValue(nullptr);
    ASSERT_EQ(S_OK, InvokeByName(dispatch.get(), L"SSL", flags, &value, 1, nullptr));
    EXPECT_FALSE(ReadSsl());
  }
  VARIANT number;
  VariantInit(&number);
  V_VT(&number) = VT_I4;
  V_I4(&number) = 1;
  // The refusal comes through IDispatch with the same HRESULT that a direct put_SSL gives for a
  // number.
  EXPECT_EQ(E_INVALIDARG, PutProperty(dispatch.get(), L"SSL", number));
}

// A script's variable arrives by reference: the object it refers to is
// the value.
TEST_F(SslPropertyTest, AReferenceToAnObjectIsThatObject) {
  // The VARIANT below holds the address of this variable, not the object, so the variable has to
  // outlive the call.
  IDispatch* object = channel_.dispatch();
  VARIANT by_dispatch_reference;
  VariantInit(&by_dispatch_reference);
  V_VT(&by_dispatch_reference) = VT_DISPATCH | VT_BYREF;
  V_DISPATCHREF(&by_dispatch_reference) = &object;
  ASSERT_EQ(S_OK, object_->put_SSL(by_dispatch_reference));
  EXPECT_TRUE(SameObject(ReadSsl().get(), channel_.dispatch()));

  // The first put goes through a reference to a null object, which must remove the add-on set
  // above. This shows that the inner VARIANT is judged by the same rules as a direct one.
  VARIANT referred = DispatchValue(nullptr);
  VARIANT by_variant_reference;
  VariantInit(&by_variant_reference);
  V_VT(&by_variant_reference) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&by_variant_reference) = &referred;
  ASSERT_EQ(S_OK, object_->put_SSL(by_variant_reference));
  EXPECT_FALSE(ReadSsl());
  // Only the inner VARIANT changes. The outer one still points to it, so the next call must follow
  // the reference anew.
  referred = DispatchValue(channel_.dispatch());
  ASSERT_EQ(S_OK, object_->putref_SSL(by_variant_reference));
  EXPECT_TRUE(SameObject(ReadSsl().get(), channel_.dispatch()));
}

// A script sets the add-on with "Set" and with a plain assignment.
TEST_F(SslPropertyTest, VbscriptSetsTheAddOnWithSetAndWithAPlainAssignment) {
  // The scripts share one host and one main object and build on each other. The first needs SSL
  // still empty, and the last expects the Channel that the script before it left in place.
  // Changing their order breaks those checks.
  VbscriptHost host;
  host.AddObject(L"Imap", object_.get());
  host.AddObject(L"Channel", channel_.dispatch());
  // Each check raises a number of its own, so the host's error text names the step that failed.
  // &H80070057 in the last script is E_INVALIDARG as VBScript sees it.
  const wchar_t* const scripts[] = {
      L"If Not IsEmpty(Imap.SSL) Then Err.Raise 1001\n",
      L"Set Imap.SSL = Channel\nIf Not (Imap.SSL Is Channel) Then Err.Raise 1002\n",
      L"Set Imap.SSL = Nothing\nIf Not IsEmpty(Imap.SSL) Then Err.Raise 1003\n",
      L"Imap.SSL = Channel\nIf Not (Imap.SSL Is Channel) Then Err.Raise 1004\n",
      // A script's own variable, both ways.
      L"Dim c\nSet c = Channel\nSet Imap.SSL = Nothing\nSet Imap.SSL = c\n"
      L"If Not (Imap.SSL Is Channel) Then Err.Raise 1007\n"
      L"Set Imap.SSL = Nothing\nImap.SSL = c\nIf Not (Imap.SSL Is c) Then Err.Raise 1008\n",
      L"On Error Resume Next\nImap.SSL = 5\nn = Err.Number\nOn Error GoTo 0\n"
      L"If n <> &H80070057 Then Err.Raise 1005\nIf Not (Imap.SSL Is Channel) Then Err.Raise 1006\n",
  };
  for (const wchar_t* script : scripts) {
    SCOPED_TRACE(Narrow(script));
    EXPECT_TRUE(host.Run(script)) << Narrow(host.error());
  }
  // The last script's refused assignment must have kept the add-on working, not merely readable,
  // so the connect has to fail with the add-on's code.
  EXPECT_EQ(kAddOnConnectFailure, ConnectToNobody());
}

TEST_F(SslPropertyTest, AValueThatIsNoObjectIsRefusedAndTheAddOnKept) {
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  Bstr text(L"Wrenfold.SecureChannel");
  // VT_EMPTY is refused although SSL reads back as empty when no add-on is set. Assigning such a
  // value back therefore does not remove an add-on; only a null object does.
  struct Row {
    const char* name;
    VARTYPE type;
  } rows[] = {{"a number", VT_I4}, {"a string", VT_BSTR}, {"empty", VT_EMPTY},
              {"null", VT_NULL}, {"an IUnknown", VT_UNKNOWN},
              {"a reference to a number", VT_VARIANT | VT_BYREF}};
  VARIANT referred;
  VariantInit(&referred);
  V_VT(&referred) = VT_I4;
  V_I4(&referred) = 5;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = row.type;
    // The VARIANTs only borrow: text owns the string and other_ keeps its own count. They are
    // therefore never cleared. Empty and null carry no payload and need no case.
    switch (row.type) {
      case VT_I4: V_I4(&value) = 5; break;
      case VT_BSTR: V_BSTR(&value) = text.get(); break;
      // This object does offer IDispatch and the add-on's interface, yet it is refused by its
      // VARIANT type alone. The count of 0 at the end of the test shows that it was not even asked
      // for its members.
      case VT_UNKNOWN: V_UNKNOWN(&value) = other_.dispatch(); break;
      case VT_VARIANT | VT_BYREF: V_VARIANTREF(&value) = &referred; break;
      default: break;
    }
    EXPECT_EQ(E_INVALIDARG, object_->put_SSL(value));
    EXPECT_TRUE(SameObject(ReadSsl().get(), channel_.dispatch()));
  }
  // Still the add-on's table, asked once.
  EXPECT_EQ(3, channel_.member_calls());
  EXPECT_EQ(kAddOnConnectFailure, ConnectToNobody());
  EXPECT_EQ(0, other_.member_calls());
}

// A value of the wrong type leaves the old add-on in place, but an object that lacks the interface
// does not: the old add-on is already gone when the failure is returned. The caller ends up with
// neither, and the next connect is plain.
TEST_F(SslPropertyTest, AnObjectWithoutTheInterfaceGivesItsFailureWithTheChannelOff) {
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  EXPECT_EQ(E_NOINTERFACE, PutSsl(channel_.plain.dispatch()));
  EXPECT_FALSE(ReadSsl());
  EXPECT_EQ(10061, ConnectToNobody());
  EXPECT_EQ(0, channel_.calls(SecureChannelTable::kConnect));
}

TEST_F(SslPropertyTest, AnEmptyObjectRemovesTheAddOnAndTheNextConnectIsPlain) {
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  ASSERT_EQ(S_OK, PutSsl(nullptr));
  EXPECT_FALSE(ReadSsl());
  // The reference is given back at the removal itself, not only when the main object is destroyed.
  EXPECT_EQ(0u, channel_.references());
  FakeImapServer server;
  server.Send("* OK plain\r\n").Expect("100 NOOP").Send("100 OK\r\n").HoldSilent(2000);
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(0, ConnectToLoopback(object_.get(), server.port()));
  long result = -1;
  EXPECT_EQ(S_OK, object_->Noop(&result));
  EXPECT_EQ(0, result);
  // The zero counts matter because a connect through the add-on would reach the same server and
  // succeed as well.
  EXPECT_EQ(0, channel_.calls(SecureChannelTable::kConnect));
  EXPECT_EQ(0, channel_.calls(SecureChannelTable::kSend));
  // The first three steps are the greeting, the NOOP and its answer. HoldSilent is the fourth and
  // only keeps the connection open, so the test does not wait for it.
  EXPECT_TRUE(server.WaitForSteps(3, 5000));
  for (const std::string& m : server.mismatches()) ADD_FAILURE() << m;
}

TEST_F(SslPropertyTest, AFailingAddOnLeavesTheChannelOffAndNoAddOn) {
  struct Row {
    const char* name;
    // A pointer to the field of TestSecureChannel that holds one getter's answer, so a row can
    // choose which getter fails.
    HRESULT TestSecureChannel::*member;
    HRESULT failure;
    HRESULT expected;
  } rows[] = {
      {"the table (third member)", &TestSecureChannel::table_result, E_FAIL, E_FAIL},
      {"the first value (first member)", &TestSecureChannel::active_result, E_ACCESSDENIED, E_ACCESSDENIED},
      {"the second value (fourth member)", &TestSecureChannel::parameter_result, E_OUTOFMEMORY, E_OUTOFMEMORY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new add-on for each row, so a failure set earlier cannot leak into the next. It dies at
    // the end of the pass, so the component must have dropped it by then.
    TestSecureChannel failing;
    failing.*row.member = row.failure;
    // Gives the failing put something to displace: afterwards neither the old add-on nor the new
    // one may be in use.
    ASSERT_EQ(S_OK, PutSsl(other_.dispatch()));
    EXPECT_EQ(row.expected, PutSsl(failing.dispatch()));
    EXPECT_FALSE(ReadSsl());
    EXPECT_EQ(10061, ConnectToNobody());
    // The code alone proves nothing here. ConnectToNobody arms only channel_, so a connect through
    // failing or other_ would try a real socket and return 10061 too. The call counts tell the
    // paths apart.
    EXPECT_EQ(0, failing.calls(SecureChannelTable::kConnect));
    EXPECT_EQ(0, other_.calls(SecureChannelTable::kConnect));
    EXPECT_EQ(0u, failing.references());
  }
  // A table of none is no failure, and no channel either.
  channel_.offer_table = false;
  // The getter succeeds but hands out 0 for the table, so the put returns S_OK and still leaves
  // SSL empty.
  EXPECT_EQ(S_OK, PutSsl(channel_.dispatch()));
  EXPECT_FALSE(ReadSsl());
  EXPECT_EQ(10061, ConnectToNobody());
}

TEST_F(SslPropertyTest, TheConnectionRunsThroughTheAddOnsTable) {
  FakeImapServer server;
  server.Send("* OK secured\r\n").Expect("100 NOOP").Send("* 3 EXISTS\r\n100 OK\r\n").HoldSilent(2000);
  ASSERT_TRUE(server.Start()) << server.error();
  // Both differ from the defaults 1 and 0x5EC0, so finding them in the connect entry proves they
  // came from the getters. They must be set before the put, which is when the component reads
  // them.
  channel_.active_value = 7;
  channel_.parameter_value = 0x1234;
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  ASSERT_EQ(0, ConnectToLoopback(object_.get(), server.port()));
  EXPECT_EQ("127.0.0.1", channel_.connect_host());
  EXPECT_EQ(server.port(), channel_.connect_port());
  EXPECT_EQ(7, channel_.connect_active());
  EXPECT_EQ(0x1234, channel_.connect_second());
  long result = -1;
  EXPECT_EQ(S_OK, object_->Noop(&result));
  EXPECT_EQ(0, result);
  // Lower bounds only, because how the engine divides its traffic into calls is its own affair.
  // The two receive entries are added up, since either may deliver the answer.
  EXPECT_GE(channel_.calls(SecureChannelTable::kSend), 1);
  EXPECT_GE(channel_.calls(SecureChannelTable::kReceiveLine) +
                channel_.calls(SecureChannelTable::kReceive), 1);
  long count = 0;
  EXPECT_EQ(S_OK, object_->get_MessageCount(&count));
  // The count comes from the untagged "* 3 EXISTS" in the NOOP's answer, so received data is
  // parsed as on a plain connection.
  EXPECT_EQ(3, count);
  long connected = 0;
  EXPECT_EQ(S_OK, object_->IsConnected(&connected));
  EXPECT_EQ(1, connected);
  EXPECT_TRUE(server.WaitForSteps(3, 5000));
  for (const std::string& m : server.mismatches()) ADD_FAILURE() << m;

  // The add-on goes last: the engine client releases its table first.
  object_.reset();
  EXPECT_EQ(1, channel_.calls(SecureChannelTable::kRelease));
  EXPECT_EQ(0u, channel_.references());
}

// A session with a real server, every byte through the add-on's table:
// the monitor between the commands uses it too.
TEST_F(SslPropertyTest, ASessionWithDovecotRunsThroughTheTable) {
  WF_REQUIRE_DOVECOT(env);
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  ASSERT_EQ(S_OK, object_->put_MailPort(env.port));
  Bstr host(Widen(env.host).c_str());
  long result = -1;
  ASSERT_EQ(S_OK, object_->Connect(host.get(), &result));
  ASSERT_EQ(0, result);
  Bstr user(Widen(env.user).c_str());
  Bstr password(Widen(env.password).c_str());
  EXPECT_EQ(S_OK, object_->Login(user.get(), password.get(), &result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(S_OK, object_->Noop(&result));
  EXPECT_EQ(0, result);
  // Only the success of the call is checked; no particular count is expected from the server.
  long count = -1;
  EXPECT_EQ(S_OK, object_->get_MessageCount(&count));
  EXPECT_EQ(S_OK, object_->Disconnect(&result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(1, channel_.calls(SecureChannelTable::kConnect));
  // Login and Noop each have to send at least once. The single connect above shows that the
  // session was not reopened on the way.
  EXPECT_GE(channel_.calls(SecureChannelTable::kSend), 2);
  EXPECT_GE(channel_.calls(SecureChannelTable::kSetNonBlocking), 1);
  EXPECT_EQ(0, channel_.error.set_error_calls());
}

TEST_F(SslPropertyTest, ChangingTheAddOnClosesTheConnectionThroughTheOldTable) {
  FakeImapServer server;
  server.Send("* OK secured\r\n").WaitForClientClose(5000);
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  ASSERT_EQ(0, ConnectToLoopback(object_.get(), server.port()));
  // Taken after Connect, so closes made while connecting are not counted and the put must add
  // exactly one.
  const int closes = channel_.calls(SecureChannelTable::kClose);
  ASSERT_EQ(S_OK, PutSsl(other_.dispatch()));
  EXPECT_EQ(closes + 1, channel_.calls(SecureChannelTable::kClose));
  // The script ends by waiting for the client's close, so this confirms that the socket really
  // closed and not just that the entry was called.
  EXPECT_TRUE(server.WaitDone(5000));
  long connected = -1;
  EXPECT_EQ(S_OK, object_->IsConnected(&connected));
  EXPECT_EQ(0, connected);
  // The old add-on is free as soon as the new one is set, although the main object lives on.
  EXPECT_EQ(0u, channel_.references());
}

// The certificate-trust codes and the numbers and texts the SSL error
// object receives for them.
struct CertificateRow {
  // Unsigned, so that codes such as 0x80096004 can be written as they are; they do not fit a
  // signed 32-bit integer.
  uint32_t code;
  // For a code with no entry of its own this is the same 32 bits read as signed: 0x80090325
  // becomes -2146893019.
  long number;
  const wchar_t* text;
};
// The numbers 656 to 670 follow one another while the codes do not, so each pair has to be matched
// exactly. 0x800B0100 lies right beside 0x800B0101 and still gets the general text. 0x7FFFFFFF is
// the largest code that is not negative.
const CertificateRow kCertificateRows[] = {
    {0x80096004, 656, L"The signature of the certificate cannot be verified."},
    {0x800B0109, 657, L"A certification chain processed correctly but terminated in a root certificate not trusted by the trust provider."},
    {0x800B010D, 658, L"The root certificate is a testing certificate and policy settings disallow test certificates."},
    {0x800B010A, 659, L"A chain of certificates was not correctly created."},
    {0x800B0110, 660, L"The certificate is not valid for the requested usage."},
    {0x800B0101, 661, L"A required certificate is not within its validity period."},
    {0x800B0102, 662, L"The validity periods of the certification chain do not nest correctly."},
    {0x800B0106, 663, L"A certificate is being used for a non permitted purpose."},
    {0x80096019, 664, L"The certificate's basic constraints are invalid or missing."},
    {0x800B0103, 665, L"A certificate that can only be used as an end-entity is being used as a CA or visa versa."},
    {0x800B010F, 666, L"The certificate's CN name does not match the passed value."},
    {0x80092010, 667, L"The certificate or signature has been revoked."},
    {0x80092013, 668, L"Since the revocation server was offline, the called function was not able to complete the revocation check."},
    {0x800B010C, 669, L"A certificate in the chain has been explicitly revoked by its issuer."},
    {0x800B010E, 670, L"The revocation process could not continue. The certificates could not be checked."},
    // Codes of no certificate check: the number is the code itself.
    {0x80090325, static_cast<long>(0x80090325), L"Error."},
    {0x800B0100, static_cast<long>(0x800B0100), L"Error."},
    {4711, 4711, L"Error."},
    {0x7FFFFFFF, 0x7FFFFFFF, L"Error."},
};

// Each row runs a whole failed connect: the connect entry returns 20, the engine asks the
// last-error entry, and the component passes the translated code to SetError.
TEST_F(SslPropertyTest, ACertificateErrorReachesTheSslErrorObjectAsItsNumberAndText) {
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  channel_.connect_failure = kSecureChannelFailed;
  // One port serves all rows, because the armed connect entry returns before it opens a socket.
  const int port = UnusedLoopbackPort();
  int row_index = 0;
  for (const CertificateRow& row : kCertificateRows) {
    SCOPED_TRACE(testing::Message() << "row " << row_index++ << " code 0x" << std::hex << row.code);
    channel_.secure_error = row.code;
    // The count runs on across the rows, so each row checks its growth by one. This also catches a
    // report made twice.
    const int calls = channel_.error.set_error_calls();
    EXPECT_EQ(kSecureChannelFailed, ConnectToLoopbackKeepingFailure(port));
    EXPECT_EQ(calls + 1, channel_.error.set_error_calls());
    EXPECT_EQ(row.number, channel_.error.number());
    EXPECT_EQ(row.text, channel_.error.text());
    // The flag follows the sign of the code as a signed value: 0x800B0109 gives 1, 4711 gives 0.
    EXPECT_EQ(static_cast<int32_t>(row.code) < 0 ? 1 : 0, channel_.error.negative());
    // The text starts with the code in signed decimal, not with the translated number: 0x80096004
    // gives "-2146869244 SSL Error See SSLError Object."
    EXPECT_EQ(std::to_wstring(static_cast<int32_t>(row.code)) + L" SSL Error See SSLError Object.",
              LastError());
  }
}

TEST_F(SslPropertyTest, AConnectWithoutServerReportsNoEarlierError) {
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  channel_.connect_failure = kSecureChannelFailed;
  channel_.secure_error = 0x800B0101;
  EXPECT_EQ(kSecureChannelFailed, ConnectToLoopbackKeepingFailure(UnusedLoopbackPort()));
  EXPECT_EQ(1, channel_.error.set_error_calls());
  long result = -1;
  // The add-on still holds the secure error of the failed connect. A null server ends the call
  // before any connect, with result 5, so the old error must not be reported a second time.
  EXPECT_EQ(E_INVALIDARG, object_->Connect(nullptr, &result));
  EXPECT_EQ(5, result);
  EXPECT_EQ(1, channel_.error.set_error_calls());
}

TEST_F(SslPropertyTest, NoSecureErrorNoReport) {
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  // secure_error is still 0 here. The last-error entry is asked once after the failed connect, and
  // its 0 means there is nothing to report, so the connect's own code stands.
  EXPECT_EQ(kAddOnConnectFailure, ConnectToNobody());
  EXPECT_EQ(0, channel_.error.set_error_calls());
  EXPECT_EQ(1, channel_.calls(SecureChannelTable::kLastError));
}

// The 9 replaces the connect's 20 only when a report was due and could not be delivered. An add-on
// that offers no error object leaves the 20 as it is.
TEST_F(SslPropertyTest, AFailingReportMakesTheResultNine) {
  struct Row {
    const char* name;
    HRESULT error_object_result;
    TestSecureChannel::ErrorObject error_object;
    HRESULT set_error_result;
    long expected;
  } rows[] = {
      {"the SSL error object cannot be had", E_FAIL, TestSecureChannel::ErrorObject::kSslError, S_OK, 9},
      {"the error object lacks its interface", S_OK, TestSecureChannel::ErrorObject::kPlainDispatch, S_OK, 9},
      {"SetError fails", S_OK, TestSecureChannel::ErrorObject::kSslError, E_UNEXPECTED, 9},
      {"no error object: nothing to report", S_OK, TestSecureChannel::ErrorObject::kNone, S_OK, kSecureChannelFailed},
  };
  // One put serves all rows: the component asks for the error object at each failed connect, so
  // changing the fields between connects is enough.
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  channel_.connect_failure = kSecureChannelFailed;
  channel_.secure_error = 0x800B0109;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    channel_.error_object_result = row.error_object_result;
    channel_.error_object = row.error_object;
    channel_.error.set_error_result = row.set_error_result;
    EXPECT_EQ(row.expected, ConnectToLoopbackKeepingFailure(UnusedLoopbackPort()));
  }
}

// A request running: SSL can be neither read nor changed from an event
// handler, and the add-on stays.
TEST_F(SslPropertyTest, SslIsGuardedWhileARequestRuns) {
  FakeImapServer server;
  server.Send("* OK secured\r\n").Expect("100 NOOP").Send("* 5 EXISTS\r\n100 OK\r\n").HoldSilent(2000);
  ASSERT_TRUE(server.Start()) << server.error();
  ASSERT_EQ(S_OK, PutSsl(channel_.dispatch()));
  ASSERT_EQ(0, ConnectToLoopback(object_.get(), server.port()));
  EventSink sink;
  ASSERT_TRUE(sink.Connect(object_.get()));
  // The starting values are not the expected ones, so the checks below also fail if the hook never
  // ran.
  HRESULT get_hr = S_OK, put_hr = S_OK;
  VARTYPE got_type = VT_I4;
  // Runs inside the Noop call below, when an event from the NOOP's answer is fired. It only stores
  // what it saw, and the test checks that after Noop has returned.
  sink.hook = [&](const SinkEvent&) {
    VARIANT value;
    VariantInit(&value);
    get_hr = object_->get_SSL(&value);
    got_type = V_VT(&value);
    // Had the read succeeded, the VARIANT would own a reference; clearing it keeps the counts in
    // TearDown right.
    VariantClear(&value);
    // A null object would remove the add-on if the put were let through, which the last read of
    // the test would show.
    put_hr = PutSsl(nullptr);
  };
  long result = -1;
  EXPECT_EQ(S_OK, object_->Noop(&result));
  EXPECT_EQ(0, result);
  EXPECT_EQ(E_ACCESSDENIED, get_hr);
  EXPECT_EQ(VT_EMPTY, got_type);
  EXPECT_EQ(E_ACCESSDENIED, put_hr);
  // The hook refers to locals declared after sink, which are destroyed before it. Disconnecting
  // here makes sure no event reaches the hook after they are gone.
  sink.Disconnect();
  EXPECT_TRUE(SameObject(ReadSsl().get(), channel_.dispatch()));
}

}  // namespace
}  // namespace comtest
