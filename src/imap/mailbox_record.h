// MailboxRecord: one untagged LIST or LSUB response.
//
// Produced by the untagged interpreter, handed to the engine event
// handler with event 1, kept in the client's mailbox list. The name list
// of ImapListMailboxes points at each record's `fields`.
#pragma once

#include <memory>

namespace wfimap {
class ByteSource;
}

struct MailboxFields {
  char* attributes = nullptr;  // owned; the attribute list without its parentheses, or null
  char* delimiter = nullptr;   // owned; without quotes; null for NIL
  char* name = nullptr;        // owned; the mailbox name
};

class MailboxRecord {
 public:
  MailboxRecord() = default;
  MailboxRecord(const MailboxRecord&) = delete;
  MailboxRecord& operator=(const MailboxRecord&) = delete;
  // The only virtual operation: frees the three texts (allocated with new[]).
  virtual ~MailboxRecord() {
    delete[] fields.attributes;
    delete[] fields.delimiter;
    delete[] fields.name;
  }

  MailboxFields fields;
};

namespace wfimap {

// The record of an untagged LIST or LSUB line ("* LIST (attributes)
// delimiter name"), from `fields`, the text after the keyword: the
// attribute list and the delimiter as tokens (a quoted delimiter
// unescaped, "\\" giving "\"), the name either as a literal's bytes (read
// through `source`; the rest of the response follows as a line of its
// own) or as the rest of the line, unchanged (a quoted name keeps its
// quotes and escapes: it goes back to the server as it came). Null when
// the name cannot be had (a literal that could not be read) or memory
// runs out.
std::unique_ptr<MailboxRecord> ParseMailboxRecord(const char* fields, ByteSource* source);

}  // namespace wfimap
