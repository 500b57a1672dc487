// The MailboxRecord of a LIST or LSUB response.
#include "imap/mailbox_record.h"

#include <cstring>
#include <new>

#include "imap/byte_source.h"
#include "imap/tokenizer.h"

namespace wfimap {

using wfbase::ByteText;

std::unique_ptr<MailboxRecord> ParseMailboxRecord(const char* fields, ByteSource* source) {
  if (fields == nullptr) return nullptr;
  const char* cursor = fields;
  ByteText attributes = ReadToken(&cursor);
  ByteText delimiter = ReadToken(&cursor);

  ByteText name;
  // A brace alone does not make a literal: without a valid announcement, close is null and the
  // name is the rest of the line, brace included. A name announced as "{5}" is read as 5 bytes
  // from the source.
  const LiteralAnnouncement literal = *cursor == '{' ? ReadLiteralAnnouncement(cursor) : LiteralAnnouncement{0, nullptr};
  if (literal.close != nullptr) {
    if (source == nullptr) return nullptr;
    name = source->ReadLiteral(literal.size);
  } else {
    name = ByteText::TryCopy(cursor);
  }
  if (!name) return nullptr;

  std::unique_ptr<MailboxRecord> record(new (std::nothrow) MailboxRecord);
  if (!record) return nullptr;
  // Ownership passes to the record only once it exists; on the earlier returns the ByteText
  // holders still free the texts. A null attributes or delimiter is kept as null, not treated as
  // failure.
  record->fields.attributes = attributes.release();
  record->fields.delimiter = delimiter.release();
  record->fields.name = name.release();
  return record;
}

}  // namespace wfimap
