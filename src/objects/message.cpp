#include "objects/message.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

#include "base/scope_exit.h"
#include "com/ansi_text.h"
#include "mime/decode_part.h"
#include "mime/extracted_message.h"
#include "mime/file_naming.h"
#include "mime/file_readers.h"
#include "mime/mime_entity.h"
#include "mime/temp_file.h"
#include "objects/field_text.h"
#include "objects/new_object.h"
#include "platform/file.h"
#include "platform/temp_files.h"

namespace wfobjects {
namespace {

// The file name of a further body part that has none.
constexpr char kFurtherBodyName[] = "att.txt";

// The kinds that can be the body text.
constexpr uint32_t kBodyKinds = wfmime::kEntityPlain | wfmime::kEntityHtml | wfmime::kEntityRichText;

}  // namespace

HRESULT Message::FinalConstruct() {
  // gate() dereferences this link without a check, so one has to exist before a getter runs, even
  // if set_owner is never called.
  owner_ = std::make_shared<OwnerLink>(nullptr);
  recipients_ = NewObject<Recipients, IWFIMAP4Recipients>();
  parts_ = NewObject<MimeParts, IWFIMAP4MimeParts>();
  attachments_ = NewObject<Attachments, IWFIMAP4Attachments>();
  return recipients_ && parts_ && attachments_ ? S_OK : E_OUTOFMEMORY;
}

Message::~Message() { Clear(); }

// The destructor calls this too, possibly with a collection that FinalConstruct could not make,
// hence the null checks. tag_ and temp_directory_ keep their values; the next load replaces
// temp_directory_.
void Message::Clear() {
  ReleaseMessageHandle(handle_);
  handle_ = nullptr;
  if (recipients_) recipients_->Clear();
  if (attachments_) attachments_->Clear();
  if (parts_) parts_->Clear();
  size_ = 0;
  for (wfcom::unique_bstr* field :
       {&from_address_, &from_, &reply_to_address_, &subject_, &body_text_, &priority_, &date_, &reply_to_,
        &content_type_, &content_subtype_, &charset_, &message_id_, &headers_}) {
    field->reset();
  }
  DeleteSourceFile();
  if (!html_parts_.empty()) wfmime::RemoveHtmlPartsDirectory(html_parts_, wfmime::kRemoveHtmlFiles);
}

void Message::DeleteSourceFile() {
  if (source_path_.empty()) return;
  platform::FileDelete(source_path_.c_str());
  // With the path emptied, a second call, such as Clear after a failed download, does nothing.
  source_path_.clear();
}

long Message::LoadFromExtraction(wfmime::ExtractedMessage& extracted, const std::string& temp_directory,
                                 bool html) {
  temp_directory_ = temp_directory;
  size_ = static_cast<long>(extracted.size);
  subject_ = FieldText(extracted.subject.get());
  date_ = FieldText(extracted.date.get());
  priority_ = FieldText(extracted.priority.get());
  reply_to_ = FieldText(extracted.reply_to_name.get());
  reply_to_address_ = FieldText(extracted.reply_to_address.get());
  content_type_ = FieldText(extracted.content_type.get());
  content_subtype_ = FieldText(extracted.content_subtype.get());
  message_id_ = FieldText(extracted.message_id.get());
  from_ = FieldText(extracted.from_name.get());
  from_address_ = FieldText(extracted.from_address.get());
  headers_ = FieldText(extracted.headers.get());
  // An absent body leaves body_text_ null, which lets AddPart take the first fitting part as the
  // body. A non-empty body set here turns such parts into attachments instead.
  if (extracted.body_text.get() != nullptr) body_text_ = FieldText(extracted.body_text.get());

  // A message without an HTML part has no directory; that is no failure.
  if (html) wfmime::BuildHtmlPartsDirectory(&extracted, temp_directory.c_str(), &html_parts_);

  for (wfmime::ExtractedPart* part = extracted.parts.first(); part != nullptr; part = part->next) {
    if (!AddPart(*part, temp_directory)) return kResultNoElement;
  }
  for (wfmime::ExtractedRecipient* from = extracted.recipients.first(); from != nullptr; from = from->next) {
    Recipient* recipient = recipients_->Append();
    if (recipient == nullptr) return kResultNoElement;
    if (from->address.get() != nullptr) recipient->set_address(FieldText(from->address.get()));
    if (from->name.get() != nullptr) recipient->set_name(FieldText(from->name.get()));
    recipient->set_type(from->type);
  }
  return 0;
}

bool Message::AddPart(wfmime::ExtractedPart& extracted, const std::string& temp_directory) {
  MimePart* part = parts_->Append();
  if (part == nullptr) return false;
  part->set_owner(owner_);

  // The part's own file, named by the component's rule; the decoded
  // content is copied into it, and the extraction's files go with the
  // extraction.
  char path[wfmime::kPathBufferSize] = {};
  platform::File made = wfmime::CreateTempFileIn(temp_directory.c_str(), path);
  if (!made.IsOpen()) {
    const DWORD error = GetLastError();
    std::string directory = temp_directory;
    if (directory.empty()) platform::SystemTempDirectory(directory);
    if (path[0] != '\0') platform::FileDelete(path);
    WriteOwnerLog(owner_, "Error Creating Temp File in Directory: %s #%i", directory.c_str(),
                  static_cast<int>(error));
  } else {
    made.Close();
    // The empty file keeps its name taken while the part is decoded: the
    // decoder's own files are named by the same service, which hands out
    // a name again as soon as its file is gone, and a decoded file under
    // this name would be deleted by the copy below. The copy replaces it.
    wfmime::DecodePart(&extracted, temp_directory.c_str());
    wfmime::CopyPartContent(extracted, path, true);
    // A part without content (a uuencoded block without a name) gets no
    // file; it names none, so that it never deletes a file of another
    // owner that later takes the name.
    if (platform::FileExists(path)) part->set_content_path(path);
  }
  part->Fill(extracted);

  uint32_t kind = extracted.kind;
  const bool body_kind = (kind & kBodyKinds) != 0 || extracted.media_type.get() == nullptr;
  if (body_kind && !(kind & wfmime::kEntityAttachment)) {
    if (body_text_ && SysStringLen(body_text_.get()) != 0) {
      kind |= wfmime::kEntityAttachment;
      extracted.kind = kind;
      wfcom::unique_bstr shown;
      if (SUCCEEDED(part->get_FileName(shown.put())) && SysStringLen(shown.get()) == 0) {
        part->set_file_name(FieldText(kFurtherBodyName));
      }
    } else {
      std::unique_ptr<char[]> text(new char[static_cast<size_t>(extracted.size) + 1]);
      text[0] = '\0';
      // The content file of the part now holds the decoded text.
      wfmime::ReadPartContent(&extracted, text.get());
      body_text_ = FieldText(text.get());
    }
  }
  if ((kind & wfmime::kEntityAttachment) && extracted.size != 0) {
    Attachment* attachment = attachments_->Append();
    if (attachment == nullptr) return false;
    attachment->Show(parts_->At(parts_->size()));
  }
  return true;
}

HRESULT Message::Text(BSTR* out, const wfcom::unique_bstr& field) {
  return Boundary([&]() -> HRESULT {
    // The output is nulled before the gate is claimed, so a call that ends without a text does not
    // leave the caller an old pointer.
    if (!out) return E_POINTER;
    *out = nullptr;
    return wfcom::RunGuarded(gate(), [&] { return wfcom::GetString(out, field.get()); });
  });
}

HRESULT Message::TextOrNothing(BSTR* out, const wfcom::unique_bstr& field) {
  return Boundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    return wfcom::RunGuarded(gate(), [&]() -> HRESULT {
      // An empty field is treated like an absent one: S_OK with a null string.
      if (!field || SysStringLen(field.get()) == 0) return S_OK;
      return wfcom::GetString(out, field.get());
    });
  });
}

HRESULT Message::Collection(VARIANT* out, IDispatch* collection) {
  return Boundary([&]() -> HRESULT {
    if (!out) return E_POINTER;
    // VariantInit does not free earlier contents, so the caller must pass a VARIANT that owns
    // nothing.
    VariantInit(out);
    return wfcom::RunGuarded(gate(), [&] {
      // This reference belongs to the caller, who gives it back with VariantClear or Release.
      collection->AddRef();
      V_VT(out) = VT_DISPATCH;
      V_DISPATCH(out) = collection;
      return S_OK;
    });
  });
}

STDMETHODIMP Message::get_Size(long* pVal) {
  return Boundary([&] { return wfcom::GetGuarded(gate(), pVal, [&] { return size_; }); });
}

STDMETHODIMP Message::get_HTMLPartsDirectory(BSTR* pVal) {
  return Boundary([&] {
    return wfcom::GetAnsiString(pVal, [&] {
      std::string directory;
      if (html_parts_.empty()) return directory;
      directory = html_parts_.first()->path;
      // Cuts the file name off the first entry's path: C:\tmp\h1\a.htm gives C:\tmp\h1. A path
      // without a backslash gives an empty text.
      const size_t last = directory.rfind('\\');
      directory.resize(last == std::string::npos ? 0 : last);
      return directory;
    });
  });
}

namespace {

// The ANSI form of a field; false when it is null (absent).
bool AnsiField(const wfcom::unique_bstr& field, std::string& out) {
  out.clear();
  // On false, BuildHandle leaves the source pointer null, which keeps an absent field distinct
  // from an empty one.
  if (!field) return false;
  if (!wfcom::BstrToAnsi(field.get(), out)) throw std::bad_alloc();
  return true;
}

std::string AnsiOf(BSTR text) {
  std::string out;
  if (text != nullptr && !wfcom::BstrToAnsi(text, out)) throw std::bad_alloc();
  return out;
}

// The dialog library's entry: the record's address in, its result out.
using DoSendDlgFunction = long(WINAPI*)(MessageHandle*);
constexpr char kDialogLibrary[] = "wfdialog.dll";

// The dialog library from the component's own folder, else the system
// folder: never through the search path, which starts at the current
// directory, so a planted file is never loaded.
HMODULE LoadDialogLibrary() {
  std::string own(MAX_PATH, '\0');
  HMODULE self = nullptr;
  // The function's own address identifies the module this code is linked into. The refcount is
  // unchanged, so self must not be freed.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&LoadDialogLibrary), &self);
  own.resize(GetModuleFileNameA(self, &own[0], MAX_PATH));
  const size_t slash = own.find_last_of("\\/");
  if (slash != std::string::npos) {
    own.resize(slash + 1);
    if (HMODULE library = LoadLibraryExA((own + kDialogLibrary).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
      return library;
    }
  }
  std::string system(MAX_PATH, '\0');
  system.resize(GetSystemDirectoryA(&system[0], MAX_PATH));
  return LoadLibraryExA((system + "\\" + kDialogLibrary).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

MessageHandle* Message::BuildHandle(bool client_form) {
  // source only points into these strings, so they must stay alive and unchanged until
  // BuildMessageHandle has copied them.
  std::string subject, from, from_address, body, date, priority;
  MessageHandleSource source;
  if (AnsiField(subject_, subject)) source.subject = subject.c_str();
  if (AnsiField(from_, from)) source.from = from.c_str();
  if (AnsiField(from_address_, from_address)) source.from_address = from_address.c_str();
  if (AnsiField(body_text_, body)) source.body = body.c_str();
  if (AnsiField(date_, date)) source.date = date.c_str();
  if (AnsiField(priority_, priority)) source.priority = priority.c_str();
  for (long i = 1; i <= recipients_->size(); ++i) {
    wfcom::com_ptr<Recipient> recipient = recipients_->At(i);
    long type = 0;
    // Cc and Bcc recipients are passed over, as is one whose type cannot be read.
    if (!recipient || FAILED(recipient->get_Type(&type)) || type != kRecipientTo) continue;
    wfcom::unique_bstr name, address;
    recipient->get_Name(name.put());
    recipient->get_Address(address.put());
    source.to.push_back({AnsiOf(name.get()), AnsiOf(address.get())});
  }
  for (long i = 1; i <= attachments_->size(); ++i) {
    wfcom::com_ptr<Attachment> attachment = attachments_->At(i);
    if (!attachment) continue;
    wfcom::unique_bstr name;
    attachment->get_Name(name.put());
    source.attachments.push_back({AnsiOf(name.get()), attachment->shown_part().content_path()});
  }
  source.copy_directory = temp_directory_;
  return BuildMessageHandle(source, client_form);
}

STDMETHODIMP Message::CreateMessageHandle(long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    // An address returned by an earlier call is no longer valid after this, unless its reader
    // raised the reference count.
    ReleaseMessageHandle(handle_);
    // A record that cannot be made shows as 0 in rVal, with S_OK.
    handle_ = BuildHandle(true);
    *rVal = static_cast<long>(reinterpret_cast<intptr_t>(handle_));
    return S_OK;
  });
}

// Failures below reach the caller through rVal with S_OK: a GetLastError code for a missing
// library or entry point, E_OUTOFMEMORY for a missing record. Otherwise rVal is the dialog's own
// result.
STDMETHODIMP Message::DoViewDlg(long hWnd, BSTR strCaption, long nFlags, long* rVal) {
  return Boundary([&]() -> HRESULT {
    if (!rVal) return E_POINTER;
    *rVal = 0;
    HMODULE library = LoadDialogLibrary();
    if (library == nullptr) {
      *rVal = static_cast<long>(GetLastError());
      return S_OK;
    }
    // Keeps the library loaded until the dialog has returned, and covers the early returns below.
    wfbase::ScopeExit unload([&] { FreeLibrary(library); });
    auto show = reinterpret_cast<DoSendDlgFunction>(GetProcAddress(library, "DoSendDlg"));
    if (show == nullptr) {
      *rVal = static_cast<long>(GetLastError());
      return S_OK;
    }
    MessageHandle* record = BuildHandle(false);
    if (record == nullptr) {
      *rVal = E_OUTOFMEMORY;
      return S_OK;
    }
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(hWnd));
    record->window = window != nullptr ? window : GetDesktopWindow();
    // This replaces kDeleteCopies, so the release will not delete the attachment copies; they are
    // deleted explicitly after the dialog.
    record->handling_flags = kForDisplay;
    record->dialog_flags = static_cast<uint32_t>(nFlags) | 16u;
    // The caption lies on the record's heap and is freed with it; a null strCaption gives an empty
    // caption.
    record->caption = HeapText(record, AnsiOf(strCaption).c_str());
    *rVal = show(record);
    // Has to precede the release, which can destroy the heap holding the file list.
    DeleteMessageHandleCopies(record);
    ReleaseMessageHandle(record);
    return S_OK;
  });
}

}  // namespace wfobjects
