// One attachment of a message (WFIMAP4Attachment): a view of one MIME
// part, which it keeps alive, with a Tag of its own; and the read-only
// collection of them (WFIMAP4Attachments). An attachment made by a
// client has no part: its members then answer as an empty part would.
#pragma once

#include "automation/wfimap4.h"
#include "com/com_ptr.h"
#include "com/dispatch_object.h"
#include "com/member_shapes.h"
#include "com/unique_handles.h"
#include "objects/collection.h"
#include "objects/mime_part.h"

namespace wfobjects {

class Attachment final : public wfcom::DispatchObject<Attachment, IWFIMAP4Attachment> {
 public:
  STDMETHODIMP get_Name(BSTR* pVal) override { return Forward(pVal, &IWFIMAP4MimePart::get_Name); }
  // The copy gets normal attributes: the content file is marked temporary.
  STDMETHODIMP Save(BSTR FileName, long bOverwrite, long* rVal) override {
    return Boundary([&] { return part().SaveContent(FileName, bOverwrite, rVal, true); });
  }
  STDMETHODIMP get_FileName(BSTR* pVal) override {
    return Forward(pVal, &IWFIMAP4MimePart::get_FileName);
  }
  STDMETHODIMP get_Description(BSTR* pVal) override {
    return Forward(pVal, &IWFIMAP4MimePart::get_Description);
  }
  STDMETHODIMP get_ContentType(BSTR* pVal) override {
    return Forward(pVal, &IWFIMAP4MimePart::get_ContentType);
  }
  STDMETHODIMP get_ContentSubType(BSTR* pVal) override {
    return Forward(pVal, &IWFIMAP4MimePart::get_ContentSubType);
  }
  STDMETHODIMP get_Encoding(BSTR* pVal) override {
    return Forward(pVal, &IWFIMAP4MimePart::get_Encoding);
  }
  STDMETHODIMP get_Size(long* pVal) override { return Forward(pVal, &IWFIMAP4MimePart::get_Size); }
  STDMETHODIMP get_Tag(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetString(pVal, tag_.get()); });
  }
  STDMETHODIMP put_Tag(BSTR newVal) override {
    return Boundary([&] { return wfcom::PutString(newVal, tag_); });
  }
  STDMETHODIMP get_ContentID(BSTR* pVal) override {
    return Forward(pVal, &IWFIMAP4MimePart::get_ContentID);
  }

  // Filling, by the message object: the part this attachment shows.
  HRESULT FinalConstruct();
  void Show(wfcom::com_ptr<MimePart> part) { part_ = std::move(part); }
  MimePart& shown_part() { return *part_.get(); }

 private:
  MimePart& part() { return *part_.get(); }
  template <class T>
  HRESULT Forward(T* out, HRESULT (STDMETHODCALLTYPE IWFIMAP4MimePart::*get)(T*)) {
    return (part_.get()->*get)(out);
  }

  wfcom::com_ptr<MimePart> part_;  // never null
  wfcom::unique_bstr tag_;
};

class Attachments final
    : public Collection<Attachments, IWFIMAP4Attachments, Attachment, IWFIMAP4Attachment> {};

}  // namespace wfobjects
