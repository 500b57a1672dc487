// One listed mailbox (WFIMAP4Mailbox) and the main object's collection of
// them (WFIMAP4Mailboxes).
#pragma once

#include "automation/wfimap4.h"
#include "com/dispatch_object.h"
#include "com/member_shapes.h"
#include "com/unique_handles.h"
#include "objects/collection.h"

struct MailboxFields;

namespace wfobjects {

class Mailbox final : public wfcom::DispatchObject<Mailbox, IWFIMAP4Mailbox> {
 public:
  STDMETHODIMP get_Name(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetString(pVal, name_.get()); });
  }
  // The name attributes as the server sent them.
  STDMETHODIMP get_Flags(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetString(pVal, attributes_.get()); });
  }
  STDMETHODIMP get_Delimiter(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetString(pVal, delimiter_.get()); });
  }
  STDMETHODIMP get_Tag(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetString(pVal, tag_.get()); });
  }
  STDMETHODIMP put_Tag(BSTR newVal) override {
    return Boundary([&] { return wfcom::PutString(newVal, tag_); });
  }

  // Copies name, delimiter and attributes of one listing record; throws
  // std::bad_alloc when memory runs out.
  void Fill(const MailboxFields& fields);

 private:
  wfcom::unique_bstr attributes_;
  wfcom::unique_bstr delimiter_;
  wfcom::unique_bstr name_;
  wfcom::unique_bstr tag_;
};

class Mailboxes final
    : public DeletableCollection<Mailboxes, IWFIMAP4Mailboxes, Mailbox, IWFIMAP4Mailbox> {};

}  // namespace wfobjects
