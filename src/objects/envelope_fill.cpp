// Filling an envelope from the engine's FETCH record. Only the fields the
// envelope shows are copied, never the record itself: a server that
// sends a great many envelopes costs what the objects hold and no more.
#include <new>
#include <string>

#include "imap/envelope_record.h"
#include "objects/envelope.h"
#include "objects/field_text.h"

namespace wfobjects {
namespace {

const char* TextOf(const wfbase::ByteText& text) { return text.get(); }

// "mailbox@host"; a side the server sent as NIL is empty, the "@" stays.
wfcom::unique_bstr AddressText(const AddressRecord& address) {
  std::string text;
  if (const char* mailbox = TextOf(address.mailbox_name)) text = mailbox;
  text += '@';
  if (const char* host = TextOf(address.host_name)) text += host;
  return FieldText(text.c_str());
}

}  // namespace

void Envelope::FillFields(const EnvelopeRecord& record) {
  uid_ = record.uid;
  size_ = record.size;
  flags_ = record.flags;
  internal_date_ = FieldText(TextOf(record.internal_date));
  if (TextOf(record.date)) date_ = FieldText(TextOf(record.date));
  if (TextOf(record.subject)) subject_ = FieldText(TextOf(record.subject));
  if (TextOf(record.in_reply_to)) in_reply_to_ = FieldText(TextOf(record.in_reply_to));
  if (const AddressRecord* from = record.from.get()) {
    from_address_ = AddressText(*from);
    from_name_ = FieldText(TextOf(from->personal_name));
  }
  if (const AddressRecord* reply_to = record.reply_to.get()) {
    reply_to_address_ = AddressText(*reply_to);
  }
}

void Envelope::FillRecipients(const EnvelopeRecord& record) {
  const struct {
    const AddressRecord* list;
    long type;
  } lists[] = {
      {record.to.get(), kRecipientTo}, {record.cc.get(), kRecipientCc}, {record.bcc.get(), kRecipientBcc}};
  for (const auto& row : lists) {
    for (const AddressRecord* a = row.list; a != nullptr; a = a->next.get()) {
      Recipient* recipient = recipients_->Append();
      if (recipient == nullptr) throw std::bad_alloc();
      recipient->set_address(AddressText(*a));
      if (TextOf(a->personal_name)) recipient->set_name(FieldText(TextOf(a->personal_name)));
      recipient->set_type(row.type);
    }
  }
}

HRESULT Envelope::Fill(const EnvelopeRecord& record) {
  try {
    FillFields(record);
    FillRecipients(record);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace wfobjects
