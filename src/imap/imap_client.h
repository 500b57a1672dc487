// The IMAP engine's handle interface.
//
// The owner creates one client per connection and drives it through these
// flat operations. Each one validates its handle against the set of live
// clients first: a handle the engine did not make (or already destroyed)
// gives result 5, or the neutral value the operation names. Text arguments
// are NUL-terminated bytes in the ANSI code page and are never kept.
//
// Values that carry pointers (user values, event values) are intptr_t:
// 32 bits in the DLL, 64 in a native 64-bit build.
#pragma once

#include <cstdint>

struct ImapClient;
struct EnvelopeRecord;
struct MailboxFields;
using ImapHandle = ImapClient*;

// What ImapCreateClient returns when it fails: all bits set.
inline ImapHandle InvalidImapHandle() { return reinterpret_cast<ImapHandle>(~uintptr_t(0)); }

// Result codes of the operations (and of the creation record's error).
enum ImapResult : uint32_t {
  kImapOk = 0,
  kImapNoCompletion = 1,  // no tagged completion, an odd one, or "Unexpected Error."
  kImapBad = 2,
  kImapNo = 3,
  kImapBadArgument = 5,   // bad handle or missing argument
  kImapBusy = 6,
  kImapOutOfMemory = 7,
  kImapNotConnected = 8,
  kImapLineFailed = 10,
  kImapSecureChannelFailed = 20,
  // 10000 and up: Winsock error numbers; 10060 also when no line arrived in time.
};

// Status events raised to the owner's status callback.
enum ImapEvent : int {
  kImapEventMailbox = 1,      // value1: MailboxRecord*
  kImapEventExists = 2,       // value2: message count
  kImapEventRecent = 3,       // value2: count
  kImapEventFlags = 4,        // value1: flag-list text
  kImapEventUntaggedOk = 5,   // value1: whole line
  kImapEventBye = 6,          // value1: whole line
  kImapEventSearch = 7,       // never forwarded
  kImapEventCapability = 8,   // value1: capability text
  kImapEventFetch = 9,        // value1: EnvelopeRecord*, value2: sequence number
  kImapEventLiteral = 10,     // value1: literal size, value2: bytes so far; (0, 0) at the end
  kImapEventAlert = 11,       // value1: alert text
  kImapEventExpunge = 12,     // value2: sequence number
};

using ImapLogCallback = int (*)(const char* text, int zero, intptr_t user);
using ImapStatusCallback = int (*)(int event, intptr_t value1, intptr_t value2, intptr_t user);
using ImapFetchCallback = int (*)(uint32_t message_number, EnvelopeRecord* record,
                                  uint32_t items_present, intptr_t user);

// The creation record. The owner zeroes it and fills the two log fields.
struct ImapClientConfig {
  char name[276];       // out: "STATIC:" on success
  uint32_t error;       // out: the reason when creation fails
  ImapLogCallback log;  // may be null
  intptr_t log_user;
};

// The secure-channel add-on's table of socket operations. Every function
// entry takes the context value (entry 17) first. Entries 0, 3, 10, 11 and
// 16 are carried but never called.
#if defined(_WIN32) && defined(__i386__)
#define WF_SECURE_CALL __stdcall
#else
#define WF_SECURE_CALL
#endif
struct SecureChannelTable {
  enum Entry {
    kSend = 1, kWaitReadable = 2, kReceiveLine = 4, kReceive = 5, kPollReadable = 6,
    kIsConnected = 7, kSetNonBlocking = 8, kSocketHandle = 9, kClose = 12,
    kConnect = 13, kRelease = 14, kLastError = 15, kContext = 17,
  };
  using SendFn = int(WF_SECURE_CALL*)(intptr_t ctx, const char* buffer, int length);
  using WaitReadableFn = int(WF_SECURE_CALL*)(intptr_t ctx, int seconds);
  using ReceiveFn = int(WF_SECURE_CALL*)(intptr_t ctx, char* buffer, int length);
  using PollReadableFn = int(WF_SECURE_CALL*)(intptr_t ctx);
  using IsConnectedFn = int(WF_SECURE_CALL*)(intptr_t ctx);
  using SetNonBlockingFn = void(WF_SECURE_CALL*)(intptr_t ctx, int flag);
  using SocketHandleFn = intptr_t(WF_SECURE_CALL*)(intptr_t ctx);
  using CloseFn = void(WF_SECURE_CALL*)(intptr_t ctx);
  using ConnectFn = int(WF_SECURE_CALL*)(intptr_t ctx, const char* host, int timeout_ms,
                                         intptr_t active, int port, intptr_t second);
  using ReleaseFn = void(WF_SECURE_CALL*)(intptr_t ctx);
  using LastErrorFn = int(WF_SECURE_CALL*)(intptr_t ctx);

  intptr_t entry[18];
};

ImapHandle ImapCreateClient(ImapClientConfig* config);
uint32_t ImapDestroyClient(ImapHandle client);

uint32_t ImapConnect(ImapHandle client, const char* host, int32_t port);
void ImapDisconnect(ImapHandle client);
uint32_t ImapIsConnected(ImapHandle client);

void ImapSetTimeout(ImapHandle client, int32_t seconds);
const char* ImapGetLastErrorText(ImapHandle client);
intptr_t ImapGetSocketHandle(ImapHandle client);
uint32_t ImapSetStatusCallback(ImapHandle client, ImapStatusCallback callback, intptr_t user);
uint32_t ImapSetFetchCallback(ImapHandle client, ImapFetchCallback callback, intptr_t user);
uint32_t ImapSetFullCommandLog(ImapHandle client, uint32_t on);
// values: {secure active, secure second value}, or null for a plain connection.
uint32_t ImapSetSecureChannel(ImapHandle client, const SecureChannelTable* table,
                              const intptr_t* values);
uint32_t ImapGetSecureError(ImapHandle client);

// Commands. Each answers a result code (ImapResult, or a socket error
// from 10000 up); a missing required argument, or a CR or LF in one that
// goes into the command line, gives 5 with nothing sent. Results 1, 2 and
// 3 leave the server's completion line in ImapGetLastErrorText. UID flags
// are 0 or non-zero. Out texts and records stay owned by the client (see
// each operation).
uint32_t ImapLogin(ImapHandle client, const char* user, const char* password);
// second_user may be null.
uint32_t ImapProxyAuth(ImapHandle client, const char* user, const char* second_user);
// Always leaves the client disconnected, whatever the server answers.
uint32_t ImapLogout(ImapHandle client);
uint32_t ImapSelect(ImapHandle client, const char* mailbox);
uint32_t ImapExamine(ImapHandle client, const char* mailbox);
uint32_t ImapCreateMailbox(ImapHandle client, const char* mailbox);
uint32_t ImapDeleteMailbox(ImapHandle client, const char* mailbox);
// Renames existing_name to new_name (the command names the existing one
// first).
uint32_t ImapRenameMailbox(ImapHandle client, const char* new_name, const char* existing_name);
uint32_t ImapSubscribe(ImapHandle client, const char* mailbox);
uint32_t ImapUnsubscribe(ImapHandle client, const char* mailbox);
// On success *names_out receives a null-terminated array with one entry
// per LIST (LSUB) response in arrival order, each pointing at that
// mailbox's fields; it stays valid until the next listing or the client's
// destruction. On failure ImapListSubscribed stores null and
// ImapListMailboxes leaves *names_out as it was.
uint32_t ImapListMailboxes(ImapHandle client, const char* reference, const char* pattern,
                           const MailboxFields* const** names_out);
uint32_t ImapListSubscribed(ImapHandle client, const char* reference, const char* pattern,
                            const MailboxFields* const** names_out);
uint32_t ImapCopy(ImapHandle client, const char* sequence_set, const char* mailbox, uint32_t uid);
// flags and date may be null (date also empty): not sent. The message
// must hold at least 6 characters.
uint32_t ImapAppend(ImapHandle client, const char* mailbox, const char* flags, const char* date,
                    const char* message);
uint32_t ImapClose(ImapHandle client);
uint32_t ImapExpunge(ImapHandle client);
uint32_t ImapNoop(ImapHandle client);
// charset may be null or empty (not sent). On success *result_out
// receives the text of the SEARCH response (null when the server sent
// none), valid until the next search; on failure null.
uint32_t ImapSearch(ImapHandle client, const char* charset, const char* criteria, const char** result_out,
                    uint32_t uid);
// On success *record_out receives the client's current EnvelopeRecord
// (null when no FETCH response came), valid until the next FETCH; on
// failure null.
uint32_t ImapFetch(ImapHandle client, const char* sequence_set, const char* items, EnvelopeRecord** record_out,
                   uint32_t uid);
uint32_t ImapStore(ImapHandle client, const char* sequence_set, const char* item, const char* value,
                   uint32_t uid);
