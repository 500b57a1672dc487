// Fuzz target: the engine's response path, fed from memory.
//
// Each input is what a server sends after a command tagged 100, read
// through a MemorySource (a connection that has delivered all of it and
// closed) the way a command reads: WaitForCompletion over and over, with
// CheckCompletion on every completion found, until the input ends.
// Everything else runs as in the engine: ReceiveLines, DispatchLine, the
// untagged interpreter with its keyword table, the tokenizer, literals
// (ReadLiteral and the literal-capable tokens), MailboxRecord, STATUS, the
// FETCH parser with its address lists and the BODYSTRUCTURE parser, the
// fetch-complete handler and the fetch callback, the engine event handler
// with the mailbox list and the search result. No socket, no thread: the
// socket reader's own paths are the transport tests' (tests/imap).
//
// Findings: any crash, sanitizer report or leak; a hang shows as a
// libFuzzer time-out (every read ends at the input's end, so nothing
// may wait for the client's time-out).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imap/client_record.h"
#include "imap/envelope_record.h"
#include "imap/imap_client.h"
#include "imap/memory_source.h"
#include "imap/response_reader.h"

namespace {

// Counts the events, so that the status callback's path runs too.
int CountEvent(int, intptr_t, intptr_t, intptr_t user) {
  ++*reinterpret_cast<size_t*>(user);
  return 0;
}

// Reads what an owner reads of each record, and asks for event 9 too.
int ReadRecord(uint32_t, EnvelopeRecord* record, uint32_t, intptr_t user) {
  size_t& seen = *reinterpret_cast<size_t*>(user);
  for (const AddressRecord* a = record->from.get(); a != nullptr; a = a->next.get()) seen += a->mailbox_name.length();
  if (record->subject) seen += std::strlen(record->subject.get());
  for (const BodyStructureNode* n = record->body_structure.get(); n != nullptr; n = n->first_child.get()) {
    seen += n->part_number.length();
  }
  return 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImapClientConfig config{};
  ImapHandle client = ImapCreateClient(&config);
  if (client == InvalidImapHandle()) std::abort();
  size_t events = 0;
  ImapSetStatusCallback(client, &CountEvent, reinterpret_cast<intptr_t>(&events));
  size_t seen = 0;
  ImapSetFetchCallback(client, &ReadRecord, reinterpret_cast<intptr_t>(&seen));
  ImapSetTimeout(client, 2);

  {
    wfimap::MemorySource source(reinterpret_cast<const char*>(data), size, client);
    char completion[wfimap::kCompletionLineSize + 1];
    for (int completions = 0; completions < 1000; ++completions) {
      if (wfimap::WaitForCompletion(client, &source, 100, completion) != 0) break;
      wfimap::CheckCompletion(client, completion);
    }
  }
  ImapDestroyClient(client);
  return 0;
}
