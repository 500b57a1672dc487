// Runs VBScript text inside the test process, the way a script host does,
// with objects of the test visible to it by name: what a script does with
// an object that only the test can make (an add-on without registration).
//
//   VbscriptHost host;
//   host.AddObject(L"Imap", object.get());
//   EXPECT_TRUE(host.Run(L"Set Imap.SSL = Channel")) << host.error();
#pragma once

#include <windows.h>
#include <activscp.h>

#include <map>
#include <string>

#include "com_test_support.h"

namespace comtest {

class VbscriptHost final : public IActiveScriptSite {
 public:
  VbscriptHost() = default;
  ~VbscriptHost();
  VbscriptHost(const VbscriptHost&) = delete;
  VbscriptHost& operator=(const VbscriptHost&) = delete;

  // Visible to every script run afterwards under its name.
  void AddObject(const wchar_t* name, IUnknown* object);
  // Runs the text; false on a script error (described by error()) or when
  // the engine could not be made.
  bool Run(const std::wstring& text);
  const std::wstring& error() const { return error_; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetLCID(LCID* lcid) override;
  STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override;
  STDMETHODIMP GetDocVersionString(BSTR* version) override;
  STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
  STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
  STDMETHODIMP OnEnterScript() override { return S_OK; }
  STDMETHODIMP OnLeaveScript() override { return S_OK; }

 private:
  bool Start();

  Ptr<IActiveScript> engine_;
  Ptr<IActiveScriptParse> parse_;
  std::map<std::wstring, Ptr<IUnknown>> objects_;
  std::wstring error_;
};

}  // namespace comtest
