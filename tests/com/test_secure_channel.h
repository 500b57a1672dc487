// A secure-channel add-on for the COM tests: a C++ object with the
// add-on's IWFSecureChannel and an SSL error object with IWFSSLError,
// neither with a type library (the component calls them by position and
// never through IDispatch).
//
// The table's entries are plain-socket functions over a TCP socket of
// their own, so a connection through the add-on reaches a real server;
// every call is counted, and a test can make the connect entry fail with
// a chosen code and the last-error entry report a chosen secure error.
// Each of the add-on's members can be made to fail with an HRESULT.
//
//   TestSecureChannel channel;            // lives on the test's stack
//   Variant value;  ... VT_DISPATCH = channel.dispatch() ...
//   object->put_SSL(*value.get());
//   ... Connect ...
//   EXPECT_EQ(1, channel.calls(SecureChannelTable::kConnect));
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "automation/secure_channel.h"
#include "imap/imap_client.h"

namespace comtest {

// IUnknown and IDispatch of a test object without type information: a
// counted reference (the object itself lives on the test's stack, so the
// count shows only that every reference taken was given back) and
// QueryInterface for IUnknown, IDispatch and the object's own interface.
template <class Interface>
class TestDispatch : public Interface {
 public:
  IDispatch* dispatch() { return this; }
  ULONG references() const { return references_.load(); }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) &&
        (own_ == nullptr || !IsEqualIID(iid, *own_))) {
      return E_NOINTERFACE;
    }
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  // own: the interface besides IUnknown and IDispatch, or null.
  explicit TestDispatch(const IID* own) : own_(own) {}
  ~TestDispatch() = default;

 private:
  const IID* own_;
  std::atomic<ULONG> references_{0};
};

// IWFSSLError: records the SetError calls it gets.
class TestSslError final : public TestDispatch<IWFSSLError> {
 public:
  TestSslError() : TestDispatch(&IID_IWFSSLError) {}
  ~TestSslError() { SysFreeString(text_); }
  TestSslError(const TestSslError&) = delete;
  TestSslError& operator=(const TestSslError&) = delete;

  // What SetError answers.
  HRESULT set_error_result = S_OK;

  int set_error_calls() const { return calls_; }
  short negative() const { return negative_; }
  long number() const { return number_; }
  std::wstring text() const { return text_ ? std::wstring(text_, SysStringLen(text_)) : L""; }

  STDMETHODIMP get_Number(long* pVal) override;
  STDMETHODIMP get_Description(BSTR* pVal) override;
  STDMETHODIMP get_Negative(short* pVal) override;
  STDMETHODIMP SetError(short bNegative, long nNumber, BSTR strText) override;

 private:
  int calls_ = 0;
  short negative_ = -1;
  long number_ = 0;
  BSTR text_ = nullptr;
};

// An object with IDispatch only: what the SSL error VARIANT may hold
// when an add-on puts something else there.
class PlainDispatch final : public TestDispatch<IDispatch> {
 public:
  PlainDispatch() : TestDispatch(nullptr) {}
};

class TestSecureChannel final : public TestDispatch<IWFSecureChannel> {
 public:
  TestSecureChannel();
  ~TestSecureChannel();
  TestSecureChannel(const TestSecureChannel&) = delete;
  TestSecureChannel& operator=(const TestSecureChannel&) = delete;

  // The members' answers.
  HRESULT active_result = S_OK;
  HRESULT table_result = S_OK;
  HRESULT parameter_result = S_OK;
  HRESULT error_object_result = S_OK;
  long active_value = 1;
  long parameter_value = 0x5EC0;
  bool offer_table = true;
  // What SSLError hands out: the error object (default), another object,
  // or nothing.
  enum class ErrorObject { kSslError, kPlainDispatch, kNone } error_object = ErrorObject::kSslError;
  TestSslError error;
  PlainDispatch plain;

  // The connect entry: 0 connects for real; anything else is returned at
  // once without a connection. The last-error entry answers secure_error.
  std::atomic<int> connect_failure{0};
  std::atomic<uint32_t> secure_error{0};

  // How often each entry was called, and with which channel values and
  // port the connect entry was.
  int calls(SecureChannelTable::Entry entry) const { return calls_[entry].load(); }
  intptr_t connect_active() const { return connect_active_; }
  intptr_t connect_second() const { return connect_second_; }
  int connect_port() const { return connect_port_; }
  std::string connect_host() const { return connect_host_; }
  int member_calls() const { return member_calls_; }

  STDMETHODIMP get_ChannelActive(long* pVal) override;
  STDMETHODIMP get_Protocol(BSTR* pVal) override;
  STDMETHODIMP get_ChannelTable(long* pVal) override;
  STDMETHODIMP get_ChannelParameter(long* pVal) override;
  STDMETHODIMP get_Cipher(BSTR* pVal) override;
  STDMETHODIMP get_SSLError(VARIANT* pVal) override;

 private:
  struct Entries;
  friend struct Entries;
  void Count(SecureChannelTable::Entry entry) { calls_[entry].fetch_add(1); }

  SecureChannelTable table_{};
  std::atomic<int> calls_[18] = {};
  int member_calls_ = 0;
  SOCKET socket_ = INVALID_SOCKET;
  std::atomic<bool> connected_{false};
  intptr_t connect_active_ = 0;
  intptr_t connect_second_ = 0;
  int connect_port_ = 0;
  std::string connect_host_;
};

}  // namespace comtest
