// The table of the worker's request codes: for each code its handler, the
// starting value of the result word and which words go back to the
// caller. The worker and the direct calls of PerformanceMode find a
// request's row by its code alone (the table is in code order).
#include "automation/wfimap4_object.h"

namespace wfauto {

using namespace wfdispatch;

constexpr WfImap4Object::RequestRow WfImap4Object::kRequestTable[kRequestCodeCount] = {
    // Handlers that are null belong to members not offered yet; the ping
    // is answered by the worker itself.
    {kRequestDownload, nullptr, false, ResultCopy::kWord5},
    {kRequestConnect, &WfImap4Object::ConnectRequest, true, ResultCopy::kWord5},
    {kRequestExpungeAndClose, nullptr, false, ResultCopy::kWord5},
    {kRequestCopyMessages, nullptr, false, ResultCopy::kWord5},
    {kRequestCreateMailbox, nullptr, true, ResultCopy::kWord5},
    {kRequestDeleteMailbox, nullptr, true, ResultCopy::kWord5},
    {kRequestDownloadEnvelopes, nullptr, false, ResultCopy::kWord5},
    {kRequestDownloadMailboxes, nullptr, false, ResultCopy::kWord5},
    {kRequestExpunge, nullptr, true, ResultCopy::kWord5},
    {kRequestLogin, &WfImap4Object::LoginRequest, false, ResultCopy::kWord5},
    {kRequestLogout, &WfImap4Object::LogoutRequest, false, ResultCopy::kWord5},
    {kRequestNoop, &WfImap4Object::NoopRequest, true, ResultCopy::kWord5},
    {kRequestRenameMailbox, nullptr, true, ResultCopy::kWord5},
    {kRequestSelectMailbox, nullptr, false, ResultCopy::kWord5},
    {kRequestSetMessageFlags, nullptr, false, ResultCopy::kWord5},
    {kRequestSubscribe, nullptr, false, ResultCopy::kWord5},
    {kRequestUnsubscribe, nullptr, false, ResultCopy::kWord5},
    {kRequestAppend, nullptr, false, ResultCopy::kWord5},
    {kRequestDeleteMessages, nullptr, false, ResultCopy::kWord4AsResult},
    {kRequestPing, nullptr, false, ResultCopy::kWord5},
    {kRequestSearch, nullptr, false, ResultCopy::kSearchWords},
    {kRequestDownloadBodyStructure, nullptr, false, ResultCopy::kWord6},
    {kRequestExamineMailbox, nullptr, false, ResultCopy::kWord5},
    {kRequestProxyAuth, &WfImap4Object::ProxyAuthRequest, false, ResultCopy::kWord5},
};

constexpr bool WfImap4Object::RequestTableInCodeOrder() {
  for (UINT i = 0; i < kRequestCodeCount; ++i) {
    if (kRequestTable[i].code != kFirstRequestCode + i) return false;
  }
  return true;
}
static_assert(WfImap4Object::RequestTableInCodeOrder(), "one row per request code, in code order");

}  // namespace wfauto
