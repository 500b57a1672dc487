// EnvelopeRecord: what FETCH responses are parsed into, one per client,
// created on the first FETCH response and reused. The owner reads it in
// the fetch callback and from ImapFetch's out parameter; it stays the
// client's.
//
// Every text is a wfbase::ByteText: null when absent (or NIL), else
// NUL-terminated, with its byte count in length() (literals may hold NUL
// bytes). Lists own their nodes and free them without recursion, so no
// list a server sends can exhaust the stack when it is freed.
#pragma once

#include <cstdint>
#include <memory>

#include "base/byte_text.h"
#include "base/linked_chain.h"
#include "imap/body_structure.h"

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
  ~AddressRecord() { wfbase::FreeChain(next, &AddressRecord::next); }

  wfbase::ByteText personal_name;  // decoded
  wfbase::ByteText source_route;   // decoded
  wfbase::ByteText mailbox_name;
  wfbase::ByteText host_name;
  std::unique_ptr<AddressRecord> next;
};

struct EnvelopeRecord {
  uint32_t items_present = 0;
  wfbase::ByteText message;  // RFC822: the whole message source
  wfbase::ByteText header;   // RFC822.HEADER
  wfbase::ByteText text;     // RFC822.TEXT
  uint32_t number = 0;        // message sequence number of the response
  uint32_t uid = 0;
  uint32_t size = 0;    // RFC822.SIZE, or the size of the RFC822 literal
  uint32_t flags = 0;   // MessageFlag bits
  wfbase::ByteText internal_date;  // without its quotes
  wfbase::ByteText date;
  std::unique_ptr<AddressRecord> sender;
  wfbase::ByteText subject;  // decoded
  std::unique_ptr<AddressRecord> from;
  std::unique_ptr<AddressRecord> reply_to;
  std::unique_ptr<AddressRecord> to;
  std::unique_ptr<AddressRecord> cc;
  std::unique_ptr<AddressRecord> bcc;
  wfbase::ByteText in_reply_to;
  wfbase::ByteText message_id;
  std::unique_ptr<BodyStructureNode> body_structure;  // BODYSTRUCTURE or BODY
  wfbase::ByteText section_content;                  // the value of BODY[section]
  wfbase::ByteText section;                          // between the brackets
};
