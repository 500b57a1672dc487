// MailboxRecord: one untagged LIST or LSUB response.
//
// Produced by the response reader, handed to the engine event
// handler with event 1, kept in the client's mailbox list. The name list
// of ImapListMailboxes points at each record's `fields`.
#pragma once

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
