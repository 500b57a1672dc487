// The record a request travels in, and the thread-message codes of the
// worker.
//
// The caller zeroes a record for each request, fills the argument words,
// posts the record's address to the worker with the request's code and
// waits on the completion event; the record lives in the caller's frame
// until the event is set. An argument word holds a 32-bit value or the
// address of one of the member's strings (BSTR), which stays valid while
// the caller waits. The component is a 32-bit server: addresses and
// handles fit a word, which the layout below relies on.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>

namespace wfdispatch {

static_assert(sizeof(void*) == 4 && sizeof(HANDLE) == 4,
              "a request record carries addresses and a handle in 32-bit words");

struct RequestRecord {
  uint32_t arg[4];   // words 0-3: arguments (Search: the worker stores its engine result in word 0)
  int32_t hresult;   // word 4: the handler's HRESULT (DeleteMessages: its result code)
  int32_t result;    // word 5: the member's result code (Search: the result text's address)
  int32_t result2;   // word 6: DownloadBodyStructure's result code
  uint32_t completion;  // word 7: the completion event (auto-reset), the caller's

  BSTR StringArg(int index) const {
    return reinterpret_cast<BSTR>(static_cast<uintptr_t>(arg[index]));
  }
  void SetStringArg(int index, BSTR text) {
    arg[index] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
  }
  HANDLE completion_event() const {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(completion));
  }
};

static_assert(sizeof(RequestRecord) == 32, "eight 32-bit words");
static_assert(offsetof(RequestRecord, hresult) == 16 && offsetof(RequestRecord, result) == 20 &&
                  offsetof(RequestRecord, result2) == 24 && offsetof(RequestRecord, completion) == 28,
              "the words are in their published order");

// Thread-message codes of the worker. The notification message of the
// hidden window has the download's number, 1125: it goes to the window,
// never to the worker's queue.
enum RequestCode : UINT {
  kRequestDownload = 1125,
  kRequestConnect = 1126,
  kRequestExpungeAndClose = 1127,
  kRequestCopyMessages = 1128,
  kRequestCreateMailbox = 1129,
  kRequestDeleteMailbox = 1130,
  kRequestDownloadEnvelopes = 1131,
  kRequestDownloadMailboxes = 1132,
  kRequestExpunge = 1133,
  kRequestLogin = 1134,
  kRequestLogout = 1135,
  kRequestNoop = 1136,
  kRequestRenameMailbox = 1137,
  kRequestSelectMailbox = 1138,
  kRequestSetMessageFlags = 1139,
  kRequestSubscribe = 1140,
  kRequestUnsubscribe = 1141,
  kRequestAppend = 1142,
  kRequestDeleteMessages = 1143,
  kRequestPing = 1144,
  kRequestSearch = 1145,
  kRequestDownloadBodyStructure = 1146,
  kRequestExamineMailbox = 1147,
  kRequestProxyAuth = 1148,
};
constexpr UINT kFirstRequestCode = kRequestDownload;
constexpr UINT kLastRequestCode = kRequestProxyAuth;
constexpr UINT kRequestCodeCount = kLastRequestCode - kFirstRequestCode + 1;
// The worker only takes messages up to this code from its queue.
constexpr UINT kLastWorkerMessage = 1174;

constexpr UINT kNotificationMessage = 1125;

inline bool IsRequestCode(UINT code) { return code >= kFirstRequestCode && code <= kLastRequestCode; }

}  // namespace wfdispatch
