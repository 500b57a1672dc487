/*
 * Holds the fixed table that ties each CLSID the module serves to its registration texts and to
 * the function that creates its object. Class-object lookup reaches the rows through ClassTable
 * and ClassCount, which have to be used as a pair because the array carries no end marker. A class
 * is added by adding a row, and the count follows by itself. The data is constant, so callers read
 * it in place and free nothing.
 */
#include "automation/class_table.h"

#include <iterator>

#include "automation/wfimap4.h"
#include "automation/wfimap4_object.h"
#include "objects/attachment.h"
#include "objects/body_structure_part.h"
#include "objects/envelope.h"
#include "objects/mailbox.h"
#include "objects/message.h"
#include "objects/mime_part.h"
#include "objects/recipient.h"

namespace wfauto {
namespace {

// Fields are filled by position: CLSID, versioned ProgID, version-independent ProgID, two
// descriptive texts, threading model, extra flags and creator function. Clients find a class by
// its exact ProgID, as wfmail does with Wrenfold.IMAP4, so a spelling such as IMAP4Envelops has to
// stay as it is. Apartment ties the main object to a single-threaded apartment, while both lets
// the other classes be created directly in either kind of apartment.
constexpr ClassRegistration kClasses[] = {
    {&CLSID_WrenfoldIMAP4, L"Wrenfold.IMAP4.5", L"Wrenfold.IMAP4", L"Wrenfold IMAP4 Object",
     L"Wrenfold IMAP4 Object", L"Apartment",
     kCurVer | kProgrammable | kSafeForScripting | kTypeLibReference,
     &wfcom::CreateInstance<WfImap4Object>},
    {&CLSID_WFIMAP4Envelopes, L"Wrenfold.IMAP4Envelops.1", L"Wrenfold.IMAP4Envelops",
     L"IMAP4Envelops Class", L"IMAP4Envelops Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::Envelopes>},
    {&CLSID_WFIMAP4Envelope, L"Wrenfold.IMAP4Envelope.1", L"Wrenfold.IMAP4Envelope",
     L"IMAP4Envelope Class", L"IMAP4Envelope Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::Envelope>},
    {&CLSID_WFIMAP4Mailboxes, L"Wrenfold.IMAP4Mailboxes.1", L"Wrenfold.IMAP4Mailboxes",
     L"IMAPMailboxes Class", L"IMAP4Mailboxes Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::Mailboxes>},
    {&CLSID_WFIMAP4Mailbox, L"Wrenfold.IMAP4Mailbox.1", L"Wrenfold.IMAP4Mailbox",
     L"IMAP4Mailbox Class", L"IMAP4Mailbox Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::Mailbox>},
    {&CLSID_WFIMAP4Message, L"Wrenfold.IMAP4Message.1", L"Wrenfold.IMAP4Message",
     L"IMAP4Message Class", L"IMAP4Message Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::Message>},
    {&CLSID_WFIMAP4Recipient, L"Wrenfold.IMAP4Recipient.1", L"Wrenfold.IMAP4Recipient",
     L"IMAP4Recipient Class", L"IMAP4Recipient Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::Recipient>},
    {&CLSID_WFIMAP4Recipients, L"Wrenfold.IMAP4Recipients.1", L"Wrenfold.IMAP4Recipients",
     L"IMAP4Recipients Class", L"IMAP4Recipients Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::Recipients>},
    {&CLSID_WFIMAP4MimeParts, L"Wrenfold.IMAP4MessageParts.1", L"Wrenfold.IMAP4MessageParts",
     L"IMAP4MessageParts Class", L"IMAP4MessageParts Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::MimeParts>},
    {&CLSID_WFIMAP4MimePart, L"Wrenfold.IMAP4MessagePart.1", L"Wrenfold.IMAP4MessagePart",
     L"IMAP4MessagePart Class", L"IMAP4MessagePart Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::MimePart>},
    {&CLSID_WFIMAP4Attachments, L"Wrenfold.IMAP4Attachments.1", L"Wrenfold.IMAP4Attachments",
     L"IMAP4Attachments Class", L"IMAP4Attachments Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::Attachments>},
    {&CLSID_WFIMAP4Attachment, L"Wrenfold.IMAP4Attachment.1", L"Wrenfold.IMAP4Attachment",
     L"IMAP4Attachment Class", L"IMAP4Attachment Class", L"both", kNoExtras,
     &wfcom::CreateInstance<wfobjects::Attachment>},
    {&CLSID_WFIMAP4BodyStructurePart, L"Wrenfold.IMAP4BodyStructure.1", L"Wrenfold.IMAP4BodyStructure",
     L"BodyStructure Object", L"BodyStructure Object", L"Both",
     kCurVer | kProgrammable | kTypeLibReference,
     &wfcom::CreateInstance<wfobjects::BodyStructurePart>},
};

}  // namespace

// The array has static storage, so the pointer stays valid for as long as the module is loaded.
const ClassRegistration* ClassTable() { return kClasses; }
// Taken from the array itself, so it cannot drift from the rows.
size_t ClassCount() { return std::size(kClasses); }

}  // namespace wfauto
