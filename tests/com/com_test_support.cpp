/*
 * Gives the COM client tests their ways into the component: creating objects, calling an export of
 * the loaded DLL, connecting over loopback, and calling members by name. GetProperty and
 * PutProperty both go through InvokeByName, which looks up the DISPID first and then invokes it. A
 * failed creation comes back as an empty Ptr and not as an HRESULT, so callers test the pointer
 * before using it. COM must already be initialised on the calling thread.
 */
#include "com_test_support.h"

#include <ws2tcpip.h>

namespace comtest {

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

Ptr<IWFIMAP4> CreateByProgId(const wchar_t* progid) {
  Ptr<IWFIMAP4> made;
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(progid, &clsid))) return made;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWFIMAP4, made.put_void());
  return made;
}

Ptr<IWFIMAP4> CreateMain() {
  Ptr<IWFIMAP4> made;
  CoCreateInstance(CLSID_WrenfoldIMAP4, nullptr, CLSCTX_INPROC_SERVER, IID_IWFIMAP4,
                   made.put_void());
  return made;
}

HRESULT ComponentCanUnloadNow() {
  // GetModuleHandleW finds only a module that is already loaded and adds no reference to it, so
  // asking does not change the answer.
  HMODULE module = GetModuleHandleW(L"wfimap4.dll");
  if (!module) return E_UNEXPECTED;
  using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
  auto can_unload =
      reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  if (!can_unload) return E_UNEXPECTED;
  return can_unload();
}

long ConnectToLoopback(IWFIMAP4* object, int port) {
  if (FAILED(object->put_MailPort(port))) return -1;
  BSTR host = SysAllocString(L"127.0.0.1");
  long result = -1;
  // Connect may have written a value before it failed, so -1 is stored again.
  if (FAILED(object->Connect(host, &result))) result = -1;
  SysFreeString(host);
  return result;
}

int UnusedLoopbackPort() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  int port = 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s != INVALID_SOCKET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, and getsockname reads back which one. Nothing
    // reserves it after closesocket.
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    closesocket(s);
  }
  WSACleanup();
  return port;
}

HRESULT InvokeByName(IDispatch* object, const wchar_t* name, WORD flags, VARIANT* args,
                     UINT arg_count, VARIANT* result) {
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  if (FAILED(hr)) return hr;
  // A property put passes its new value as an argument named DISPID_PROPERTYPUT. Other calls pass
  // positional arguments only, the last one first.
  DISPID named_put = DISPID_PROPERTYPUT;
  DISPPARAMS params{args, nullptr, arg_count, 0};
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &named_put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  UINT arg_error = 0;
  hr = object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception,
                      &arg_error);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // The member's own error code replaces the general DISP_E_EXCEPTION, so a test can compare it
  // directly.
  if (hr == DISP_E_EXCEPTION && exception.scode != 0) return exception.scode;
  return hr;
}

HRESULT GetProperty(IDispatch* object, const wchar_t* name, VARIANT* result) {
  return InvokeByName(object, name, DISPATCH_PROPERTYGET, nullptr, 0, result);
}

HRESULT PutProperty(IDispatch* object, const wchar_t* name, VARIANT value) {
  return InvokeByName(object, name, DISPATCH_PROPERTYPUT, &value, 1, nullptr);
}

ULONG RefCount(IUnknown* object) {
  // With one holder the count goes 1, 2, 1, and Release reports the final 1.
  object->AddRef();
  return object->Release();
}

}  // namespace comtest
