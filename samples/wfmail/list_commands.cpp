// mailboxes: lists every mailbox of the account with its attributes.
// envelopes: selects the mailbox and prints its message list (number,
// subject, sender, date, size, flags) from the envelopes the component
// downloads.
#include <string>

#include "com/unique_handles.h"
#include "com_values.h"
#include "commands.h"
#include "console_output.h"
#include "options.h"
#include "session.h"

namespace wfmail {
namespace {

// The collection a main object's getter returns (Mailboxes, Envelopes).
template <class Collection>
wfcom::com_ptr<Collection> CollectionOf(HRESULT hr, VARIANT& value, REFIID iid) {
  // Stays null if the getter failed, the VARIANT holds no object or the object lacks the
  // interface, so callers need only one test.
  wfcom::com_ptr<Collection> out;
  if (SUCCEEDED(hr) && V_VT(&value) == VT_DISPATCH && V_DISPATCH(&value) != nullptr) {
    V_DISPATCH(&value)->QueryInterface(iid, out.put_void());
  }
  // out has its own reference from QueryInterface; this releases the one the VARIANT held.
  VariantClear(&value);
  return out;
}

// Element i of a collection, as its own interface.
template <class Element, class Collection>
wfcom::com_ptr<Element> ElementAt(Collection* collection, long index, REFIID iid) {
  VARIANT item;
  VariantInit(&item);
  wfcom::com_ptr<Element> out;
  // The result of get_Item is tested first, so a failed call gives a null element, which the loops
  // below skip.
  if (SUCCEEDED(collection->get_Item(index, &item)) && V_VT(&item) == VT_DISPATCH) {
    V_DISPATCH(&item)->QueryInterface(iid, out.put_void());
  }
  VariantClear(&item);
  return out;
}

}  // namespace

int RunMailboxes(CommandContext& context) {
  Session& session = context.session;
  IWFIMAP4* object = session.object();
  Outcome listed;
  // Unlike RunEnvelopes, this command selects no mailbox first.
  listed.hr = object->DownloadMailboxes(0, &listed.code);
  if (!Report(context.console, session, "DownloadMailboxes", listed)) return kExitCommandFailed;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = object->get_Mailboxes(&value);
  wfcom::com_ptr<IWFIMAP4Mailboxes> boxes = CollectionOf<IWFIMAP4Mailboxes>(hr, value, IID_IWFIMAP4Mailboxes);
  long count = 0;
  // boxes is tested first, as get_Count cannot be called through a null pointer.
  if (!boxes || FAILED(boxes->get_Count(&count))) return kExitCommandFailed;
  context.console.Print("%ld mailboxes:", count);
  // Items are numbered from 1 to count, both included.
  for (long i = 1; i <= count; ++i) {
    wfcom::com_ptr<IWFIMAP4Mailbox> box = ElementAt<IWFIMAP4Mailbox>(boxes.get(), i, IID_IWFIMAP4Mailbox);
    // A skipped item is still part of the count printed above, so fewer rows may follow.
    if (!box) continue;
    // Names are padded to 20 bytes but not cut, so a longer one shifts its flags to the right.
    context.console.Print("  %-20s (%s)", TextOf(box.get(), &IWFIMAP4Mailbox::get_Name).c_str(),
                          TextOf(box.get(), &IWFIMAP4Mailbox::get_Flags).c_str());
  }
  return kExitDone;
}

int RunEnvelopes(CommandContext& context) {
  Session& session = context.session;
  IWFIMAP4* object = session.object();
  const std::string mailbox = ToConsole(context.options.mailbox);
  if (!SelectForCommand(context)) return kExitCommandFailed;
  Outcome downloaded;
  downloaded.hr = object->DownloadEnvelopes(1, -1, 0, &downloaded.code);
  // Report returns false for a failed call and for a nonzero code alike, so the getter below runs
  // only after a download that went well.
  if (!Report(context.console, session, "DownloadEnvelopes", downloaded)) return kExitCommandFailed;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = object->get_Envelopes(&value);
  wfcom::com_ptr<IWFIMAP4Envelopes> envelopes =
      CollectionOf<IWFIMAP4Envelopes>(hr, value, IID_IWFIMAP4Envelopes);
  long count = 0;
  if (!envelopes || FAILED(envelopes->get_Count(&count))) return kExitCommandFailed;
  context.console.Print("%ld messages in %s:", count, mailbox.c_str());
  for (long i = 1; i <= count; ++i) {
    wfcom::com_ptr<IWFIMAP4Envelope> e = ElementAt<IWFIMAP4Envelope>(envelopes.get(), i, IID_IWFIMAP4Envelope);
    if (!e) continue;
    // Zeroed so that a value its getter does not write prints as 0, or as "(none)" for the flags.
    long uid = 0, size = 0, flags = 0;
    e->get_IMAPID(&uid);
    e->get_Size(&size);
    e->get_Flags(&flags);
    std::string sender = TextOf(e.get(), &IWFIMAP4Envelope::get_From);
    const std::string address = TextOf(e.get(), &IWFIMAP4Envelope::get_FromAddr);
    // Name N and address A give "N <A>"; without a name the bare address is used.
    sender = sender.empty() ? address : sender + " <" + address + ">";
    // The number shown comes from get_IMAPID and need not equal the loop index i.
    context.console.Print("  %ld  %s", uid, TextOf(e.get(), &IWFIMAP4Envelope::get_Subject).c_str());
    // A flags value of 5, for example, prints as "\Seen \Flagged".
    context.console.Print("      from %s, %s, %ld bytes, %s", sender.c_str(),
                          TextOf(e.get(), &IWFIMAP4Envelope::get_Date).c_str(), size, FlagNames(flags).c_str());
  }
  return kExitDone;
}

}  // namespace wfmail
