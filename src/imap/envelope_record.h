// EnvelopeRecord: what FETCH responses are parsed into, one per client,
// created on the first FETCH response and reused. The owner reads it in
// the fetch callback and from ImapFetch's out parameter; it stays the
// client's.
//
// Every text is an OwnedText: null when absent (or NIL), else
// NUL-terminated, with its byte count in length() (literals may hold NUL
// bytes). Lists own their nodes and free them without recursion, so no
// list a server sends can exhaust the stack when it is freed.
#pragma once

#include <cstdint>
#include <memory>

#include "imap/body_structure.h"
#include "imap/owned_text.h"

// Items-present bits: which items have been parsed into the record.
enum EnvelopeItem : uint32_t {
  kItemUid = 0x2,
  kItemFlags = 0x4,
  kItemInternalDate = 0x8,
  kItemEnvelope = 0x10,
  kItemSize = 0x20,
  kItemHeader = 0x40,
  kItemMessage = 0x80,
  kItemBodyStructure = 0x100,
  kItemBody = 0x200,
  kItemText = 0x400,
  kItemSection = 0x800,
};

// Message flag bits, as FLAGS lists are converted (ParseFlagList).
enum MessageFlag : uint32_t {
  kFlagSeen = 1,
  kFlagDeleted = 2,
  kFlagFlagged = 4,
  kFlagAnswered = 8,
  kFlagRecent = 16,
  kFlagDraft = 32,
};

// One address of an ENVELOPE address list. Group syntax needs nothing of
// its own: a group's start (mailbox = group name, host null) and end (all
// four null) are ordinary records in the list.
struct AddressRecord {
  AddressRecord() = default;
  AddressRecord(const AddressRecord&) = delete;
  AddressRecord& operator=(const AddressRecord&) = delete;
  ~AddressRecord() {
    std::unique_ptr<AddressRecord> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
  }

  wfimap::OwnedText personal_name;  // decoded
  wfimap::OwnedText source_route;   // decoded
  wfimap::OwnedText mailbox_name;
  wfimap::OwnedText host_name;
  std::unique_ptr<AddressRecord> next;
};

struct EnvelopeRecord {
  uint32_t items_present = 0;
  wfimap::OwnedText message;  // RFC822: the whole message source
  wfimap::OwnedText header;   // RFC822.HEADER
  wfimap::OwnedText text;     // RFC822.TEXT
  uint32_t number = 0;        // message sequence number of the response
  uint32_t uid = 0;
  uint32_t size = 0;    // RFC822.SIZE, or the size of the RFC822 literal
  uint32_t flags = 0;   // MessageFlag bits
  wfimap::OwnedText internal_date;  // without its quotes
  wfimap::OwnedText date;
  std::unique_ptr<AddressRecord> sender;
  wfimap::OwnedText subject;  // decoded
  std::unique_ptr<AddressRecord> from;
  std::unique_ptr<AddressRecord> reply_to;
  std::unique_ptr<AddressRecord> to;
  std::unique_ptr<AddressRecord> cc;
  std::unique_ptr<AddressRecord> bcc;
  wfimap::OwnedText in_reply_to;
  wfimap::OwnedText message_id;
  std::unique_ptr<BodyStructureNode> body_structure;  // BODYSTRUCTURE or BODY
  wfimap::OwnedText section_content;                  // the value of BODY[section]
  wfimap::OwnedText section;                          // between the brackets
};
