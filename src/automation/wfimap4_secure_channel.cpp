// SSL: the secure-channel add-on whose table of socket operations carries
// the connection, and the report of a failed secure connection to the
// add-on's SSL error object.
#include "automation/secure_error_report.h"
#include "automation/wfimap4_object.h"
#include "com/ansi_text.h"
#include "com/com_ptr.h"
#include "com/member_shapes.h"
#include "com/unique_handles.h"
#include "dispatch/result_codes.h"
#include "dispatch/write_log.h"

namespace wfauto {
namespace {

// The engine keeps its table when it is handed none: switching the
// channel off takes a table of empty entries with no channel values.
void SwitchSecureChannelOff(ImapHandle engine) {
  static const SecureChannelTable kNoChannel{};
  ImapSetSecureChannel(engine, &kNoChannel, nullptr);
}

// The object a value holds: VT_DISPATCH, or a reference to one, as a
// script passes its own variable in a plain assignment ("o.SSL = x").
// False for any other type.
bool ObjectOf(const VARIANT& value, IDispatch*& object) {
  const VARIANT* v = &value;
  if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v) != nullptr) v = V_VARIANTREF(v);
  if (V_VT(v) == VT_DISPATCH) {
    object = V_DISPATCH(v);
    return true;
  }
  if (V_VT(v) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(v) != nullptr) {
    object = *V_DISPATCHREF(v);
    return true;
  }
  return false;
}

}  // namespace

STDMETHODIMP WfImap4Object::get_SSL(VARIANT* pVal) {
  return Boundary([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    return wfcom::RunGuarded(busy_, [&] {
      if (!secure_channel_) return S_OK;
      // The object's own IDispatch, the one a script's calls by name go
      // through (an add-on may describe more members there than its
      // secure-channel interface has); failing that, the interface itself.
      IDispatch* dispatch = nullptr;
      if (FAILED(secure_channel_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) ||
          dispatch == nullptr) {
        dispatch = secure_channel_.get();
        dispatch->AddRef();
      }
      V_VT(pVal) = VT_DISPATCH;
      V_DISPATCH(pVal) = dispatch;
      return S_OK;
    });
  });
}

STDMETHODIMP WfImap4Object::put_SSL(VARIANT newVal) {
  return Boundary([&] { return SetSecureChannel(newVal); });
}

// "Set o.SSL = x" in VBScript; the same as a put.
STDMETHODIMP WfImap4Object::putref_SSL(VARIANT newVal) {
  return Boundary([&] { return SetSecureChannel(newVal); });
}

HRESULT WfImap4Object::SetSecureChannel(const VARIANT& value) {
  // Anything but an object (or an empty object reference) leaves the
  // add-on as it was.
  IDispatch* object = nullptr;
  if (!ObjectOf(value, object)) return E_INVALIDARG;
  // The table is swapped only while no request runs: the worker and the
  // engine's monitor call it without a lock, and the add-on goes with
  // the old table.
  return wfcom::RunGuarded(busy_, [&]() -> HRESULT {
    // A connection carried by one table cannot go on over another (or
    // over the plain socket): it is closed through the table it runs on,
    // which also stops the monitor.
    ImapDisconnect(engine_.get());
    SwitchSecureChannelOff(engine_.get());
    secure_channel_.reset();

    if (object == nullptr) return S_OK;
    wfcom::com_ptr<IWFSecureChannel> channel;
    HRESULT hr = object->QueryInterface(IID_IWFSecureChannel, channel.put_void());
    if (FAILED(hr)) return hr;
    if (!channel) return E_NOINTERFACE;

    // By v-table position: the table (third), the channel values (first
    // and fourth).
    long table_address = 0;
    hr = channel->get_ChannelTable(&table_address);
    if (FAILED(hr) || table_address == 0) return hr;
    long active = 0;
    hr = channel->get_ChannelActive(&active);
    if (FAILED(hr)) return hr;
    long second = 0;
    hr = channel->get_ChannelParameter(&second);
    if (FAILED(hr)) return hr;

    const intptr_t values[2] = {active, second};
    ImapSetSecureChannel(engine_.get(),
                         reinterpret_cast<const SecureChannelTable*>(
                             static_cast<uintptr_t>(static_cast<unsigned long>(table_address))),
                         values);
    secure_channel_ = std::move(channel);
    return S_OK;
  });
}

void WfImap4Object::LogPinnedCertificate() {
  // A pinned certificate is accepted without the chain, validity and name
  // checks, so a Connect that may rely on one says so in the log. The pin
  // is no member of the secure-channel interface: it is read by name, and
  // an add-on without one logs nothing.
  if (!secure_channel_) return;
  wfcom::com_ptr<IDispatch> add_on;
  if (FAILED(secure_channel_->QueryInterface(IID_IDispatch, add_on.put_void())) || !add_on) return;
  LPOLESTR name = const_cast<LPOLESTR>(L"Thumbprint");
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(add_on->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return;
  DISPPARAMS no_arguments{};
  wfcom::unique_variant pin;
  if (FAILED(add_on->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &no_arguments, pin.put(),
                            nullptr, nullptr))) {
    return;
  }
  std::string text;
  if (V_VT(&pin.get()) != VT_BSTR || !wfcom::BstrToAnsi(V_BSTR(&pin.get()), text) || text.empty()) return;
  text = "Secure channel: the pinned server certificate " + text + " is accepted without further checks.";
  wfdispatch::WriteLog(text.c_str(), 0, reinterpret_cast<intptr_t>(static_cast<wfdispatch::LogTarget*>(this)));
}

void WfImap4Object::ReportSecureErrorOf(wfdispatch::RequestRecord& record) {
  // A Connect refused before it connected (no server text) must not
  // report the secure error of an earlier one again.
  if (!secure_channel_ || FAILED(record.hresult)) return;
  const uint32_t code = ImapGetSecureError(engine_.get());
  if (code == 0) return;
  HRESULT hr;
  try {
    hr = ReportSecureError(*secure_channel_.get(), code);
  } catch (...) {
    hr = E_FAIL;
  }
  // The connection's own result is lost then.
  if (FAILED(hr)) record.result = wfdispatch::kResultFailure;
}

}  // namespace wfauto
