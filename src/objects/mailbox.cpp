/*
 * Converts one listing record's three ANSI texts into a mailbox's fields; tag_ is left alone.
 */
#include "objects/mailbox.h"

#include "imap/mailbox_record.h"
#include "objects/field_text.h"

namespace wfobjects {

void Mailbox::Fill(const MailboxFields& fields) {
  name_ = FieldText(fields.name);
  delimiter_ = FieldText(fields.delimiter);
  attributes_ = FieldText(fields.attributes);
}

}  // namespace wfobjects
