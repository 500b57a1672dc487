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
    {kRequestDownload, &WfImap4Object::DownloadRequest, false, ResultCopy::kWord5},
    {kRequestConnect, &WfImap4Object::ConnectRequest, true, ResultCopy::kWord5},
    {kRequestExpungeAndClose, &WfImap4Object::PlainRequest<&ImapClose>, false, ResultCopy::kWord5},
    {kRequestCopyMessages, &WfImap4Object::CopyMessagesRequest, false, ResultCopy::kWord5},
    {kRequestCreateMailbox, &WfImap4Object::NameRequest<&ImapCreateMailbox>, true, ResultCopy::kWord5},
    {kRequestDeleteMailbox, &WfImap4Object::NameRequest<&ImapDeleteMailbox>, true, ResultCopy::kWord5},
    {kRequestDownloadEnvelopes, &WfImap4Object::DownloadEnvelopesRequest, false, ResultCopy::kWord5},
    {kRequestDownloadMailboxes, &WfImap4Object::DownloadMailboxesRequest, false, ResultCopy::kWord5},
    {kRequestExpunge, &WfImap4Object::PlainRequest<&ImapExpunge>, true, ResultCopy::kWord5},
    {kRequestLogin, &WfImap4Object::LoginRequest, false, ResultCopy::kWord5},
    {kRequestLogout, &WfImap4Object::LogoutRequest, false, ResultCopy::kWord5},
    {kRequestNoop, &WfImap4Object::NoopRequest, true, ResultCopy::kWord5},
    {kRequestRenameMailbox, &WfImap4Object::RenameRequest, true, ResultCopy::kWord5},
    {kRequestSelectMailbox, &WfImap4Object::NameRequest<&ImapSelect>, false, ResultCopy::kWord5},
    {kRequestSetMessageFlags, &WfImap4Object::SetMessageFlagsRequest, false, ResultCopy::kWord5},
    {kRequestSubscribe, &WfImap4Object::NameRequest<&ImapSubscribe>, false, ResultCopy::kWord5},
    {kRequestUnsubscribe, &WfImap4Object::NameRequest<&ImapUnsubscribe>, false, ResultCopy::kWord5},
    {kRequestAppend, &WfImap4Object::AppendRequest, false, ResultCopy::kWord5},
    {kRequestDeleteMessages, &WfImap4Object::DeleteMessagesRequest, false, ResultCopy::kWord4AsResult},
    {kRequestPing, nullptr, false, ResultCopy::kWord5},
    {kRequestSearch, &WfImap4Object::SearchRequest, false, ResultCopy::kSearchWords},
    {kRequestDownloadBodyStructure, &WfImap4Object::DownloadBodyStructureRequest, false, ResultCopy::kWord6},
    {kRequestExamineMailbox, &WfImap4Object::NameRequest<&ImapExamine>, false, ResultCopy::kWord5},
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
