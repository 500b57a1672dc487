// The add-on through COM, as the component and scripts see it: created by
// ProgID, asked for the interface the component calls, its table driving
// an engine client, its SSL error object, its settings.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "imap/imap_client.h"
#include "secure/wfsecure.h"
#include "support/dovecot_env.h"
#include "tls_env.h"

namespace {

// Drives the secure channel add-on through its COM interfaces. SetUp creates a fresh object for
// each test from its ProgID; the tests then read its table, its SSL error object, its settings and
// the facts of a connection. ClientOnTheTable carries the object's active flag, table and
// parameter into an engine client, whose connection then runs through that table. COM must be
// initialised on the thread and the class registered before SetUp runs. The small owner types
// release interface pointers and strings when they leave scope.
template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  // For out-parameters. It does not release a pointer already held, so call it only while p is
  // null.
  void** put() { return reinterpret_cast<void**>(&p); }
};

// Owns one BSTR. A null one is valid: text() reads it as empty and SysFreeString accepts it.
// Getters write straight into b, so pass &b only while it is null.
struct Bstr {
  BSTR b = nullptr;
  explicit Bstr(const wchar_t* text = nullptr) : b(text ? SysAllocString(text) : nullptr) {}
  ~Bstr() { SysFreeString(b); }
  // Takes the stored length rather than looking for a terminator, so embedded nulls survive.
  std::wstring text() const { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
};

class SecureChannelObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"Wrenfold.SecureChannel", &clsid), S_OK);
    // The object must live in this process, because its table is later used as a plain memory
    // address.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWFSecureChannelEx), channel_.put()),
              S_OK);
  }
  // An engine client with the object's table installed as the component
  // installs it (the three values by position); null on failure.
  ImapHandle ClientOnTheTable() {
    long active = 0, table = 0, parameter = 0;
    if (channel_->get_ChannelActive(&active) != S_OK || channel_->get_ChannelTable(&table) != S_OK ||
        channel_->get_ChannelParameter(&parameter) != S_OK) {
      return nullptr;
    }
    ImapClientConfig config{};
    ImapHandle client = ImapCreateClient(&config);
    // The order counts: the active flag first, then the parameter. The table travels as an
    // argument of its own.
    const intptr_t values[2] = {active, parameter};
    // The address arrives as a long, which has 32 bits on Windows, so the cast back relies on
    // addresses that fit in it.
    ImapSetSecureChannel(client, reinterpret_cast<const SecureChannelTable*>(static_cast<intptr_t>(table)), values);
    ImapSetTimeout(client, 10);
    return client;
  }

  // Released with the fixture, after the test body has ended, so the object and its table outlast
  // a client that the body destroys.
  Released<IWFSecureChannelEx> channel_;
};

TEST_F(SecureChannelObjectTest, BothProgIdsNameTheClass) {
  CLSID plain, versioned;
  ASSERT_EQ(CLSIDFromProgID(L"Wrenfold.SecureChannel", &plain), S_OK);
  ASSERT_EQ(CLSIDFromProgID(L"Wrenfold.SecureChannel.1", &versioned), S_OK);
  EXPECT_TRUE(IsEqualCLSID(plain, CLSID_WFSecureChannel));
  EXPECT_TRUE(IsEqualCLSID(versioned, CLSID_WFSecureChannel));
}

// What the component does at SSL put: the interface by identifier, then
// the first, third and fourth members by position.
TEST_F(SecureChannelObjectTest, AnswersTheComponentsInterfaceWithItsTable) {
  Released<IWFSecureChannel> secure;
  ASSERT_EQ(channel_->QueryInterface(__uuidof(IWFSecureChannel), secure.put()), S_OK);
  // Each start value is one the checks below would reject, so a getter that returns S_OK without
  // writing is noticed.
  long active = 0, table = 0, parameter = -1;
  ASSERT_EQ(secure->get_ChannelActive(&active), S_OK);
  ASSERT_EQ(secure->get_ChannelTable(&table), S_OK);
  ASSERT_EQ(secure->get_ChannelParameter(&parameter), S_OK);
  EXPECT_NE(active, 0);
  EXPECT_EQ(parameter, 0);
  ASSERT_NE(table, 0);
  const SecureChannelTable* entries = reinterpret_cast<const SecureChannelTable*>(static_cast<intptr_t>(table));
  // The two lists together name entries 0 to 17 once each. An entry that gains or loses its
  // function has to move from one list to the other.
  for (int used : {1, 2, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 17}) EXPECT_NE(entries->entry[used], 0) << used;
  for (int unused : {0, 3, 10, 11, 16}) EXPECT_EQ(entries->entry[unused], 0) << unused;
  // The same table every time: the engine keeps a copy.
  long again = 0;
  ASSERT_EQ(secure->get_ChannelTable(&again), S_OK);
  EXPECT_EQ(again, table);
}

TEST_F(SecureChannelObjectTest, ItsSslErrorObjectKeepsWhatItIsGiven) {
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(channel_->get_SSLError(&value), S_OK);
  ASSERT_EQ(V_VT(&value), VT_DISPATCH);
  Released<IWFSSLError> error;
  ASSERT_EQ(V_DISPATCH(&value)->QueryInterface(__uuidof(IWFSSLError), error.put()), S_OK);
  // Drops the reference held by the VARIANT; the one from QueryInterface keeps the error object
  // alive.
  VariantClear(&value);
  Bstr text(L"A certification chain processed correctly but terminated in a root certificate not trusted by the "
            L"trust provider.");
  // The sign flag comes first and the number second: 1 and 657 are read back separately below, and
  // the number stays positive.
  ASSERT_EQ(error->SetError(1, 657, text.b), S_OK);
  long number = 0;
  short negative = 0;
  Bstr got;
  ASSERT_EQ(error->get_Number(&number), S_OK);
  ASSERT_EQ(error->get_Negative(&negative), S_OK);
  ASSERT_EQ(error->get_Description(&got.b), S_OK);
  EXPECT_EQ(number, 657);
  EXPECT_EQ(negative, 1);
  EXPECT_EQ(got.text(), text.text());
  // A script reads the same through IDispatch.
  DISPID dispid = 0;
  LPOLESTR name = const_cast<LPOLESTR>(L"Number");
  ASSERT_EQ(error->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid), S_OK);
  // Zeroed, it means no arguments, which is what a plain property read passes.
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(error->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(V_VT(&result), VT_I4);
  EXPECT_EQ(V_I4(&result), 657);
}

// The settings, in order on one object: each row puts a value (none: only
// reads) and reads back what the object then holds.
struct SettingCase {
  const char* name;
  // Pointers to the COM methods, calling convention included, let one loop drive both properties.
  HRESULT (STDMETHODCALLTYPE IWFSecureChannelEx::*put)(BSTR);
  HRESULT (STDMETHODCALLTYPE IWFSecureChannelEx::*get)(BSTR*);
  const wchar_t* value;  // null: no put
  HRESULT put_result;
  const wchar_t* read_back;
};

// The rows share one object, so their order matters. The thumbprint with colons reads back as 40
// upper-case digits; the next row's "7312" is refused and must still read back those 40 digits;
// the last row's empty text removes them. A row put in between would change what later rows read.
const SettingCase kSettingCases[] = {
    {"server name empty at first", &IWFSecureChannelEx::put_ServerName, &IWFSecureChannelEx::get_ServerName,
     nullptr, S_OK, L""},
    {"server name set", &IWFSecureChannelEx::put_ServerName, &IWFSecureChannelEx::get_ServerName,
     L"mail.example.com", S_OK, L"mail.example.com"},
    {"thumbprint empty at first", &IWFSecureChannelEx::put_Thumbprint, &IWFSecureChannelEx::get_Thumbprint,
     nullptr, S_OK, L""},
    {"thumbprint refused", &IWFSecureChannelEx::put_Thumbprint, &IWFSecureChannelEx::get_Thumbprint,
     L"not a thumbprint", E_INVALIDARG, L""},
    {"thumbprint with separators", &IWFSecureChannelEx::put_Thumbprint, &IWFSecureChannelEx::get_Thumbprint,
     L"73:12:7d:03:d8:ab:5f:37:a5:12:86:81:0b:84:d1:c8:35:56:f6:80", S_OK,
     L"73127D03D8AB5F37A51286810B84D1C83556F680"},
    {"thumbprint too short, the old one kept", &IWFSecureChannelEx::put_Thumbprint,
     &IWFSecureChannelEx::get_Thumbprint, L"7312", E_INVALIDARG, L"73127D03D8AB5F37A51286810B84D1C83556F680"},
    {"thumbprint removed", &IWFSecureChannelEx::put_Thumbprint, &IWFSecureChannelEx::get_Thumbprint, L"", S_OK,
     L""},
};

TEST_F(SecureChannelObjectTest, SettingsKeepWhatTheyAreGivenAndRefuseBadThumbprints) {
  for (size_t i = 0; i < std::size(kSettingCases); ++i) {
    const SettingCase& c = kSettingCases[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.name);
    if (c.value != nullptr) {
      Bstr value(c.value);
      // The inner parentheses are required, because a call binds tighter than ->*. The raw pointer
      // p is used since Released overloads only ->.
      EXPECT_EQ((channel_.p->*c.put)(value.b), c.put_result);
    }
    Bstr got;
    ASSERT_EQ((channel_.p->*c.get)(&got.b), S_OK);
    EXPECT_EQ(got.text(), c.read_back);
  }
}

// The table installed in an engine client as the component installs it;
// afterwards the object tells what was negotiated and with whom.
TEST_F(SecureChannelObjectTest, ItsTableConnectsAnEngineClientAndTellsTheFacts) {
  WF_REQUIRE_TLS_DOVECOT(env);
  ImapHandle client = ClientOnTheTable();
  ASSERT_NE(client, nullptr);
  // With the test CA trusted, the good listener passes the normal check. Without it, only a pinned
  // certificate can pass, so the self-signed listener is used and its thumbprint set before
  // connecting.
  const std::string& host = wftest::g_test_ca_trusted ? env.good.host : env.self_signed.host;
  const int port = wftest::g_test_ca_trusted ? env.good.port : env.self_signed.port;
  if (!wftest::g_test_ca_trusted) {
    // Widens character by character, which is enough for hex digits.
    Bstr pin(std::wstring(env.self_signed_sha1.begin(), env.self_signed_sha1.end()).c_str());
    ASSERT_EQ(channel_->put_Thumbprint(pin.b), S_OK);
  }
  EXPECT_EQ(ImapConnect(client, host.c_str(), port), 0u) << ImapGetLastErrorText(client);
  EXPECT_EQ(ImapNoop(client), 0u);
  Bstr protocol, cipher, subject, issuer;
  DATE expiry = 0;
  // Starts at -1, so the 0 expected below must come from the object.
  long last_error = -1;
  ASSERT_EQ(channel_->get_Protocol(&protocol.b), S_OK);
  ASSERT_EQ(channel_->get_Cipher(&cipher.b), S_OK);
  ASSERT_EQ(channel_->get_CertificateSubject(&subject.b), S_OK);
  ASSERT_EQ(channel_->get_CertificateIssuer(&issuer.b), S_OK);
  ASSERT_EQ(channel_->get_CertificateExpiry(&expiry), S_OK);
  ASSERT_EQ(channel_->get_LastErrorCode(&last_error), S_OK);
  EXPECT_EQ(protocol.text(), L"TLS 1.2");
  EXPECT_FALSE(cipher.text().empty());
  EXPECT_NE(subject.text().find(L"CN="), std::wstring::npos) << std::string(subject.text().begin(), subject.text().end());
  EXPECT_NE(issuer.text().find(L"Wrenfold Test"), std::wstring::npos);
  // A DATE counts days from 30 December 1899; day 40000 falls in July 2009.
  EXPECT_GT(expiry, 40000.0);  // after 2009
  EXPECT_EQ(last_error, 0);
  ImapDestroyClient(client);
}

TEST_F(SecureChannelObjectTest, ACertificateFailureShowsInLastErrorCode) {
  WF_REQUIRE_TLS_DOVECOT(env);
  ImapHandle client = ClientOnTheTable();
  ASSERT_NE(client, nullptr);
  // This listener is expected to give the same chaining error whether or not the test CA is
  // trusted, so the test needs neither a skip nor a pin.
  EXPECT_EQ(ImapConnect(client, env.leaf_only.host.c_str(), env.leaf_only.port), 20u);
  long last_error = 0;
  ASSERT_EQ(channel_->get_LastErrorCode(&last_error), S_OK);
  EXPECT_EQ(static_cast<HRESULT>(last_error), CERT_E_CHAINING);
  // The engine must report the same code as the object; it is asked while the client still exists.
  EXPECT_EQ(static_cast<HRESULT>(ImapGetSecureError(client)), CERT_E_CHAINING);
  ImapDestroyClient(client);
}

}  // namespace
