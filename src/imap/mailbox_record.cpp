// The MailboxRecord of a LIST or LSUB response.
#include "imap/mailbox_record.h"

#include <cstring>
#include <new>

#include "imap/line_reader.h"
#include "imap/owned_text.h"
#include "imap/tokenizer.h"

namespace wfimap {

std::unique_ptr<MailboxRecord> ParseMailboxRecord(const char* line, LineReader* reader) {
  if (line == nullptr) return nullptr;
  const char* cursor = line;
  SkipChars(&cursor, 6);  // "* LIST" or "* LSUB"
  OwnedText attributes = ReadToken(&cursor);
  OwnedText delimiter = ReadToken(&cursor);

  OwnedText name;
  uint64_t size = 0;
  const char* close = *cursor == '{' ? std::strchr(cursor, '}') : nullptr;
  if (close != nullptr && ParseLiteralSize(cursor + 1, static_cast<size_t>(close - cursor - 1), size)) {
    if (reader == nullptr) return nullptr;
    name = reader->ReadLiteral(size);
  } else {
    name = OwnedText::Copy(cursor);
  }
  if (!name) return nullptr;

  std::unique_ptr<MailboxRecord> record(new (std::nothrow) MailboxRecord);
  if (!record) return nullptr;
  record->fields.attributes = attributes.release();
  record->fields.delimiter = delimiter.release();
  record->fields.name = name.release();
  return record;
}

}  // namespace wfimap
