/*
 * Runs script text through the VBScript engine inside the process, with the host acting as the
 * engine's site. The first Run creates and connects the engine, and later runs reuse it along with
 * its state. Objects are kept in objects_ by name, and the engine fetches them through GetItemInfo
 * when a script uses them. Script errors arrive in OnScriptError during the parse and are left in
 * error_, which Run clears beforehand and checks afterwards.
 */
#include "vbscript_host.h"

namespace comtest {

VbscriptHost::~VbscriptHost() {
  // The engine holds a pointer to this site that does not keep the host alive, so it has to let go
  // before the members are destroyed.
  if (engine_) engine_->Close();
}

void VbscriptHost::AddObject(const wchar_t* name, IUnknown* object) {
  Ptr<IUnknown> held;
  // A null object is stored as an empty pointer under its name.
  if (object) object->QueryInterface(IID_IUnknown, held.put_void());
  objects_[name] = held;
  // Without an engine the name just waits in objects_, and Start passes it on.
  if (engine_) engine_->AddNamedItem(name, SCRIPTITEM_ISVISIBLE);
}

bool VbscriptHost::Start() {
  CLSID vbscript;
  if (FAILED(CLSIDFromProgID(L"VBScript", &vbscript)) ||
      FAILED(CoCreateInstance(vbscript, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript),
                              engine_.put_void())) ||
      FAILED(engine_->SetScriptSite(this))) {
    error_ = L"no VBScript engine";
    return false;
  }
  parse_ = engine_.query<IActiveScriptParse>(__uuidof(IActiveScriptParse));
  // InitNew has to succeed before any text can be parsed.
  if (!parse_ || FAILED(parse_->InitNew())) {
    error_ = L"the VBScript engine does not parse";
    return false;
  }
  for (const auto& object : objects_) engine_->AddNamedItem(object.first.c_str(), SCRIPTITEM_ISVISIBLE);
  if (FAILED(engine_->SetScriptState(SCRIPTSTATE_CONNECTED))) {
    error_ = L"the VBScript engine does not start";
    return false;
  }
  return true;
}

bool VbscriptHost::Run(const std::wstring& text) {
  error_.clear();
  if (!engine_ && !Start()) return false;
  EXCEPINFO exception{};
  HRESULT hr = parse_->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                       &exception);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // OnScriptError may already have left a text with the line and description; this general one
  // must not replace it.
  if (FAILED(hr) && error_.empty()) error_ = L"script failed: " + std::to_wstring(hr);
  return SUCCEEDED(hr) && error_.empty();
}

STDMETHODIMP VbscriptHost::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IActiveScriptSite))) {
    *out = static_cast<IActiveScriptSite*>(this);
    // No reference is counted: AddRef and Release return fixed numbers, and the host's owner
    // decides its lifetime.
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP VbscriptHost::GetLCID(LCID* lcid) {
  *lcid = LOCALE_USER_DEFAULT;
  return S_OK;
}

STDMETHODIMP VbscriptHost::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item,
                                       ITypeInfo** info) {
  if (item) *item = nullptr;
  if (info) *info = nullptr;
  auto found = objects_.find(name);
  if (found == objects_.end()) return TYPE_E_ELEMENTNOTFOUND;
  if ((mask & SCRIPTINFO_ITYPEINFO) != 0) return TYPE_E_ELEMENTNOTFOUND;
  if ((mask & SCRIPTINFO_IUNKNOWN) != 0 && item) {
    *item = found->second.get();
    // The engine receives a reference of its own and releases it later.
    if (*item) (*item)->AddRef();
  }
  return S_OK;
}

STDMETHODIMP VbscriptHost::GetDocVersionString(BSTR* version) {
  *version = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP VbscriptHost::OnScriptError(IActiveScriptError* error) {
  EXCEPINFO exception{};
  error->GetExceptionInfo(&exception);
  DWORD context = 0;
  ULONG line = 0;
  LONG column = 0;
  error->GetSourcePosition(&context, &line, &column);
  error_ = L"line " + std::to_wstring(line + 1) + L": " +
           (exception.bstrDescription ? exception.bstrDescription : L"") + L" (" +
           std::to_wstring(exception.scode) + L")";
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return S_OK;
}

}  // namespace comtest
