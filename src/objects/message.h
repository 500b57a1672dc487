// The message object (WFIMAP4Message): the last message its main object
// downloaded or loaded, with its header values, body text, recipients,
// MIME parts (each a decoded file), attachments, the source file of a
// download and, on request, the HTML parts directory. The main object
// owns one, empties it at the start of each download or load (Clear) and
// fills it from the extraction (LoadFromExtraction), both while it holds
// its busy flag, which the getters claim too.
#pragma once

#include <string>

#include "automation/wfimap4.h"
#include "com/com_ptr.h"
#include "com/dispatch_object.h"
#include "com/member_shapes.h"
#include "com/unique_handles.h"
#include "mime/html_parts.h"
#include "objects/attachment.h"
#include "objects/message_handle.h"
#include "objects/mime_part.h"
#include "objects/owner_link.h"
#include "objects/recipient.h"

namespace wfmime {
struct ExtractedMessage;
}

namespace wfobjects {

// The result LoadFromExtraction stops with when an element cannot be made.
constexpr long kResultNoElement = 7;

class Message final : public wfcom::DispatchObject<Message, IWFIMAP4Message> {
 public:
  ~Message();
  HRESULT FinalConstruct();

  STDMETHODIMP get_Recipients(VARIANT* pVal) override { return Collection(pVal, recipients_.get()); }
  STDMETHODIMP get_Attachments(VARIANT* pVal) override { return Collection(pVal, attachments_.get()); }
  STDMETHODIMP get_Subject(BSTR* pVal) override { return Text(pVal, subject_); }
  STDMETHODIMP get_Date(BSTR* pVal) override { return Text(pVal, date_); }
  STDMETHODIMP get_ContentType(BSTR* pVal) override { return Text(pVal, content_type_); }
  STDMETHODIMP get_MessageID(BSTR* pVal) override { return Text(pVal, message_id_); }
  STDMETHODIMP get_Priority(BSTR* pVal) override { return Text(pVal, priority_); }
  STDMETHODIMP get_ReplyTo(BSTR* pVal) override { return Text(pVal, reply_to_); }
  STDMETHODIMP get_BodyText(BSTR* pVal) override { return Text(pVal, body_text_); }
  STDMETHODIMP get_ReplyToAddr(BSTR* pVal) override { return Text(pVal, reply_to_address_); }
  STDMETHODIMP get_From(BSTR* pVal) override { return Text(pVal, from_); }
  STDMETHODIMP get_FromAddr(BSTR* pVal) override { return Text(pVal, from_address_); }
  STDMETHODIMP get_Headers(BSTR* pVal) override { return Text(pVal, headers_); }
  STDMETHODIMP get_Size(long* pVal) override;
  // Nothing (a null string) when absent.
  STDMETHODIMP get_ContentSubType(BSTR* pVal) override { return TextOrNothing(pVal, content_subtype_); }
  STDMETHODIMP get_Tag(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetString(pVal, tag_.get()); });
  }
  STDMETHODIMP put_Tag(BSTR newVal) override {
    return Boundary([&] { return wfcom::PutString(newVal, tag_); });
  }
  // Never filled: no step gives a message its character set.
  STDMETHODIMP get_CharSet(BSTR* pVal) override { return TextOrNothing(pVal, charset_); }
  STDMETHODIMP get_MIMEParts(VARIANT* pVal) override { return Collection(pVal, parts_.get()); }
  STDMETHODIMP get_TempMsgSourceFile(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetAnsiString(pVal, [&] { return source_path_; }); });
  }
  STDMETHODIMP DoViewDlg(long hWnd, BSTR strCaption, long nFlags, long* rVal) override;
  STDMETHODIMP CreateMessageHandle(long* rVal) override;
  STDMETHODIMP get_HTMLPartsDirectory(BSTR* pVal) override;

  // By the main object, while it holds its busy flag.
  void set_owner(OwnerLinkPtr owner) { owner_ = std::move(owner); }
  // Empties every field and collection and deletes the source file and the
  // HTML parts directory.
  void Clear();
  // The source file of a download: the message deletes it at Clear.
  void set_source_path(std::string path) { source_path_ = std::move(path); }
  // Deletes the source file now: a download that failed keeps none.
  void DeleteSourceFile();
  // Fills the message from a successful extraction, with the part files
  // in temp_directory ("" for the system's) and the HTML parts directory
  // when html is set. 0, or kResultNoElement when an element could not
  // be made (what was filled stays). Throws std::bad_alloc.
  long LoadFromExtraction(wfmime::ExtractedMessage& extracted, const std::string& temp_directory,
                          bool html);

 private:
  HRESULT Text(BSTR* out, const wfcom::unique_bstr& field);
  HRESULT TextOrNothing(BSTR* out, const wfcom::unique_bstr& field);
  HRESULT Collection(VARIANT* out, IDispatch* collection);
  OwnerLink& gate() { return *owner_; }
  // One MIME part (and its attachment) from an extracted part; false when
  // an element cannot be made.
  bool AddPart(wfmime::ExtractedPart& extracted, const std::string& temp_directory);
  // A record of this message (message_handle.h); null when it cannot be made.
  MessageHandle* BuildHandle(bool client_form);

  OwnerLinkPtr owner_;  // never null: a message made by a client has a link of its own
  wfcom::com_ptr<Recipients> recipients_;
  wfcom::com_ptr<MimeParts> parts_;
  wfcom::com_ptr<Attachments> attachments_;
  wfmime::HtmlPartsList html_parts_;
  long size_ = 0;
  wfcom::unique_bstr from_address_;
  wfcom::unique_bstr from_;
  wfcom::unique_bstr reply_to_address_;
  wfcom::unique_bstr subject_;
  wfcom::unique_bstr body_text_;
  wfcom::unique_bstr priority_;
  wfcom::unique_bstr date_;
  wfcom::unique_bstr reply_to_;
  wfcom::unique_bstr content_type_;
  wfcom::unique_bstr content_subtype_;
  wfcom::unique_bstr charset_;
  wfcom::unique_bstr message_id_;
  wfcom::unique_bstr headers_;
  std::string source_path_;  // "" when there is none
  // Where the part files went, and where a record's attachment copies go.
  std::string temp_directory_;
  // The record CreateMessageHandle made last; released at the next one,
  // at Clear and with the message.
  MessageHandle* handle_ = nullptr;
  wfcom::unique_bstr tag_;
};

}  // namespace wfobjects
