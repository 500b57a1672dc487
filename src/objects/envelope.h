// One message summary fetched from the server (WFIMAP4Envelope), with its
// own recipients collection, and the main object's collection of them
// (WFIMAP4Envelopes).
#pragma once

#include <cstdint>

#include "automation/wfimap4.h"
#include "com/com_ptr.h"
#include "com/dispatch_object.h"
#include "com/member_shapes.h"
#include "com/unique_handles.h"
#include "objects/collection.h"
#include "objects/recipient.h"

struct EnvelopeRecord;

namespace wfobjects {

class Envelope final : public wfcom::DispatchObject<Envelope, IWFIMAP4Envelope> {
 public:
  // The recipients collection comes with the envelope.
  HRESULT FinalConstruct();

  STDMETHODIMP get_Subject(BSTR* pVal) override { return Text(pVal, subject_); }
  STDMETHODIMP get_Size(long* pVal) override { return Number(pVal, size_); }
  // The INTERNALDATE.
  STDMETHODIMP get_Date(BSTR* pVal) override { return Text(pVal, internal_date_); }
  // The in-reply-to text.
  STDMETHODIMP get_ReplyTo(BSTR* pVal) override { return Text(pVal, in_reply_to_); }
  // The UID.
  STDMETHODIMP get_IMAPID(long* pVal) override { return Number(pVal, uid_); }
  STDMETHODIMP get_Tag(long* pVal) override { return Number(pVal, tag_); }
  STDMETHODIMP put_Tag(long newVal) override {
    tag_ = newVal;
    return S_OK;
  }
  STDMETHODIMP get_Flags(long* pVal) override { return Number(pVal, flags_); }
  STDMETHODIMP get_Recipients(VARIANT* pVal) override;
  STDMETHODIMP get_From(BSTR* pVal) override { return Text(pVal, from_name_); }
  STDMETHODIMP get_FromAddr(BSTR* pVal) override { return Text(pVal, from_address_); }
  STDMETHODIMP get_ReplyToAddr(BSTR* pVal) override { return Text(pVal, reply_to_address_); }
  // The envelope's own date text.
  STDMETHODIMP get_RFC822Date(BSTR* pVal) override { return Text(pVal, date_); }

  // Copies one FETCH record: UID, size, flags, dates, subject, the first
  // From and Reply-To addresses and every To, Cc and Bcc address as a
  // recipient. E_OUTOFMEMORY when a text or a recipient cannot be made;
  // what was filled until then stays.
  HRESULT Fill(const EnvelopeRecord& record);

  Recipients& recipients() { return *recipients_.get(); }

 private:
  HRESULT Text(BSTR* out, const wfcom::unique_bstr& field) {
    return Boundary([&] { return wfcom::GetString(out, field.get()); });
  }
  template <class T>
  HRESULT Number(long* out, T value) {
    return Boundary([&] { return wfcom::GetValue(out, [&] { return static_cast<long>(value); }); });
  }
  void FillFields(const EnvelopeRecord& record);
  void FillRecipients(const EnvelopeRecord& record);

  uint32_t uid_ = 0;
  uint32_t size_ = 0;
  uint32_t flags_ = 0;
  long tag_ = 0;
  wfcom::unique_bstr internal_date_;
  wfcom::unique_bstr subject_;
  wfcom::unique_bstr date_;
  wfcom::unique_bstr in_reply_to_;
  wfcom::unique_bstr from_name_;
  wfcom::unique_bstr from_address_;
  wfcom::unique_bstr reply_to_address_;
  wfcom::com_ptr<Recipients> recipients_;
};

class Envelopes final
    : public DeletableCollection<Envelopes, IWFIMAP4Envelopes, Envelope, IWFIMAP4Envelope> {};

}  // namespace wfobjects
