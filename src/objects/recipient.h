// One address of a message or an envelope (WFIMAP4Recipient), and the
// read-only collection of them (WFIMAP4Recipients), whose new elements
// start with empty Name and Address.
#pragma once

#include "automation/wfimap4.h"
#include "com/dispatch_object.h"
#include "com/member_shapes.h"
#include "com/unique_handles.h"
#include "objects/collection.h"

namespace wfobjects {

// Recipient types.
enum RecipientType : long { kRecipientTo = 1, kRecipientCc = 2, kRecipientBcc = 3 };

class Recipient final : public wfcom::DispatchObject<Recipient, IWFIMAP4Recipient> {
 public:
  STDMETHODIMP get_Name(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetString(pVal, name_.get()); });
  }
  STDMETHODIMP get_Address(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetString(pVal, address_.get()); });
  }
  STDMETHODIMP get_Type(long* pVal) override {
    return Boundary([&] { return wfcom::GetValue(pVal, [&] { return type_; }); });
  }
  STDMETHODIMP get_Tag(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetString(pVal, tag_.get()); });
  }
  STDMETHODIMP put_Tag(BSTR newVal) override {
    return Boundary([&] { return wfcom::PutString(newVal, tag_); });
  }

  // Filling, by the component.
  void set_name(wfcom::unique_bstr name) { name_ = std::move(name); }
  void set_address(wfcom::unique_bstr address) { address_ = std::move(address); }
  void set_type(long type) { type_ = type; }

 private:
  wfcom::unique_bstr name_;
  wfcom::unique_bstr address_;
  long type_ = 0;
  wfcom::unique_bstr tag_;
};

struct EmptyRecipientTexts {
  static HRESULT Init(Recipient& recipient);
};

class Recipients final
    : public Collection<Recipients, IWFIMAP4Recipients, Recipient, IWFIMAP4Recipient,
                        EmptyRecipientTexts> {};

}  // namespace wfobjects
