// Fuzz target: the engine's response path, fed from a byte stream.
//
// Each input is what a server sends after a command tagged 100: it goes
// through a real loopback TCP connection (a writer thread plays the
// server, then closes), and the client reads it the way a command does:
// WaitForCompletion over and over, with CheckCompletion on every
// completion found, until the stream ends. Everything below runs as in
// the engine: the line reader with its unread-input hand-over,
// ReceiveLines, DispatchLine, the untagged interpreter with its keyword
// table, the tokenizer, literals (ReadLiteral and the literal-capable
// tokens), MailboxRecord, STATUS, the FETCH parser with its address
// lists and the BODYSTRUCTURE parser, the fetch-complete handler and the
// fetch callback, the engine event handler with the mailbox list and the
// search result.
//
// Findings: any crash, sanitizer report or leak; a hang shows as a
// libFuzzer time-out (every read ends at the stream's end, so nothing
// may wait for the client's time-out).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "imap/client_record.h"
#include "imap/envelope_record.h"
#include "imap/imap_client.h"
#include "imap/response_reader.h"

namespace {

int g_listener = -1;
uint16_t g_port = 0;

void SetUpListener() {
  g_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (g_listener < 0 || bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(g_listener, 4) != 0 || getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("fuzz_imap_response: loopback listener");
    std::abort();
  }
  g_port = ntohs(address.sin_port);
}

void PlayServer(int connection, const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    ssize_t sent = send(connection, data + at, size - at, MSG_NOSIGNAL);
    if (sent <= 0) break;  // the client gave up on the stream
    at += static_cast<size_t>(sent);
  }
  close(connection);
}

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpListener();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImapClientConfig config{};
  ImapHandle client = ImapCreateClient(&config);
  if (client == InvalidImapHandle()) std::abort();
  size_t events = 0;
  ImapSetStatusCallback(client, &CountEvent, reinterpret_cast<intptr_t>(&events));
  size_t seen = 0;
  ImapSetFetchCallback(client, &ReadRecord, reinterpret_cast<intptr_t>(&seen));
  ImapSetTimeout(client, 2);

  if (client->socket.Connect("127.0.0.1", 2000, g_port) != 0) std::abort();
  const int connection = accept(g_listener, nullptr, nullptr);
  if (connection < 0) std::abort();
  std::thread server(PlayServer, connection, data, size);

  char completion[wfimap::kCompletionLineSize + 1];
  for (int completions = 0; completions < 1000; ++completions) {
    if (wfimap::WaitForCompletion(client, 100, completion) != 0) break;
    wfimap::CheckCompletion(client, completion);
  }
  client->socket.Close();  // a writer still sending sees the end
  server.join();
  ImapDestroyClient(client);
  return 0;
}
