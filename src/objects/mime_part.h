// One decoded MIME part of a message (WFIMAP4MimePart), which owns its
// content file and deletes it when it goes, and the read-only collection
// of them (WFIMAP4MimeParts), whose new parts start with an empty Name.
#pragma once

#include <string>

#include "automation/wfimap4.h"
#include "com/dispatch_object.h"
#include "com/member_shapes.h"
#include "com/unique_handles.h"
#include "objects/collection.h"
#include "objects/owner_link.h"

namespace wfmime {
struct ExtractedPart;
}

namespace wfobjects {

class MimePart final : public wfcom::DispatchObject<MimePart, IWFIMAP4MimePart> {
 public:
  ~MimePart();

  STDMETHODIMP get_Name(BSTR* pVal) override { return Text(pVal, name_); }
  STDMETHODIMP Save(BSTR FileName, long bOverwrite, long* rVal) override {
    return Boundary([&] { return SaveContent(FileName, bOverwrite, rVal, false); });
  }
  STDMETHODIMP get_FileName(BSTR* pVal) override { return Text(pVal, file_name_); }
  STDMETHODIMP get_Description(BSTR* pVal) override { return Text(pVal, description_); }
  STDMETHODIMP get_ContentType(BSTR* pVal) override { return Text(pVal, media_type_); }
  STDMETHODIMP get_ContentSubType(BSTR* pVal) override { return Text(pVal, subtype_); }
  STDMETHODIMP get_Encoding(BSTR* pVal) override { return Text(pVal, encoding_); }
  STDMETHODIMP get_Size(long* pVal) override {
    return Boundary([&] { return wfcom::GetValue(pVal, [&] { return size_; }); });
  }
  STDMETHODIMP get_TempFileName(BSTR* pVal) override {
    return Boundary([&] { return wfcom::GetAnsiString(pVal, [&] { return content_path_; }); });
  }
  STDMETHODIMP get_Tag(BSTR* pVal) override { return Text(pVal, tag_); }
  STDMETHODIMP put_Tag(BSTR newVal) override {
    return Boundary([&] { return wfcom::PutString(newVal, tag_); });
  }
  STDMETHODIMP get_ContentID(BSTR* pVal) override { return Text(pVal, content_id_); }
  STDMETHODIMP get_Headers(BSTR* pVal) override { return Text(pVal, headers_); }
  STDMETHODIMP GetChunk(long Index, long nSize, BSTR* rVal) override;

  // Filling, by the message object. Fill copies every field of an
  // extracted part (the file name cleaned) but its content file; throws
  // std::bad_alloc when memory runs out.
  void set_owner(OwnerLinkPtr owner) { owner_ = std::move(owner); }
  void set_name(wfcom::unique_bstr name) { name_ = std::move(name); }
  void Fill(const wfmime::ExtractedPart& part);
  // The part takes the file over: it deletes it when it goes.
  void set_content_path(std::string path) { content_path_ = std::move(path); }
  void set_file_name(wfcom::unique_bstr name) { file_name_ = std::move(name); }
  const std::string& content_path() const { return content_path_; }
  const OwnerLinkPtr& owner() const { return owner_; }

  // Save's work, also for an attachment: copies the content file to
  // FileName; with normal_attributes the copy's attributes are set to
  // normal afterwards, whether or not the copy succeeded.
  HRESULT SaveContent(BSTR FileName, long bOverwrite, long* rVal, bool normal_attributes);

 private:
  HRESULT Text(BSTR* out, const wfcom::unique_bstr& field) {
    return Boundary([&] { return wfcom::GetString(out, field.get()); });
  }

  OwnerLinkPtr owner_;
  wfcom::unique_bstr content_id_;
  std::string content_path_;  // "" when the part has no file
  wfcom::unique_bstr name_;
  wfcom::unique_bstr media_type_;
  wfcom::unique_bstr subtype_;
  wfcom::unique_bstr description_;
  wfcom::unique_bstr headers_;
  wfcom::unique_bstr encoding_;
  long size_ = 0;
  wfcom::unique_bstr file_name_;
  wfcom::unique_bstr tag_;
};

struct EmptyPartName {
  static HRESULT Init(MimePart& part);
};

class MimeParts final
    : public Collection<MimeParts, IWFIMAP4MimeParts, MimePart, IWFIMAP4MimePart, EmptyPartName> {};

}  // namespace wfobjects
