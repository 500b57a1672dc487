// Helpers of the COM client tests: owning wrappers for what the tests
// create, the component's identifiers as a client sees them, and a few
// calls every test needs.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <string>

#include "automation/wfimap4.h"

namespace comtest {

// A COM pointer for the tests (independent of the component's own).
template <class T>
class Ptr {
 public:
  Ptr() = default;
  Ptr(const Ptr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Ptr& operator=(const Ptr& other) {
    Ptr copy(other);
    std::swap(p_, copy.p_);
    return *this;
  }
  ~Ptr() { reset(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  template <class U>
  Ptr<U> query(REFIID iid) const {
    Ptr<U> out;
    if (p_) p_->QueryInterface(iid, out.put_void());
    return out;
  }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text) : b_(text ? SysAllocString(text) : nullptr) {}
  explicit Bstr(const std::wstring& text)
      : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }
  BSTR* put() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  bool is_null() const { return b_ == nullptr; }
  std::wstring str() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_ = nullptr;
};

class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  VARIANT* operator->() { return &v_; }

 private:
  VARIANT v_;
};

inline std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text);

// A new main object by ProgID (the way scripts create it).
Ptr<IWFIMAP4> CreateByProgId(const wchar_t* progid);
// A new main object by CLSID.
Ptr<IWFIMAP4> CreateMain();

// The component's DllCanUnloadNow, from the module COM loaded.
HRESULT ComponentCanUnloadNow();

// Sets MailPort and connects to 127.0.0.1 on it; the Connect's rVal
// (-1 when the call itself failed).
long ConnectToLoopback(IWFIMAP4* object, int port);

// A loopback TCP port that nobody listens on (bound once, then closed).
int UnusedLoopbackPort();

// Calls through IDispatch::Invoke by name; the result goes to *result.
HRESULT InvokeByName(IDispatch* object, const wchar_t* name, WORD flags, VARIANT* args,
                     UINT arg_count, VARIANT* result);
HRESULT GetProperty(IDispatch* object, const wchar_t* name, VARIANT* result);
HRESULT PutProperty(IDispatch* object, const wchar_t* name, VARIANT value);

// The reference count an object reports after AddRef/Release.
ULONG RefCount(IUnknown* object);

}  // namespace comtest
