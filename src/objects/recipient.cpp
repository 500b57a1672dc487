/*
 * Gives a recipient its empty texts, allocating both before storing either, so a failed allocation
 * leaves the recipient unchanged.
 */
#include "objects/recipient.h"

#include "com/bstr_copy.h"

namespace wfobjects {

HRESULT EmptyRecipientTexts::Init(Recipient& recipient) {
  wfcom::unique_bstr name;
  wfcom::unique_bstr address;
  if (!wfcom::CopyString(L"", 0, name) || !wfcom::CopyString(L"", 0, address)) return E_OUTOFMEMORY;
  recipient.set_name(std::move(name));
  recipient.set_address(std::move(address));
  return S_OK;
}

}  // namespace wfobjects
