#include "objects/attachment.h"

#include "objects/new_object.h"

namespace wfobjects {

// Every attachment shows a part from the start, so its members never meet
// a null one: an empty part until the message object gives it its own.
HRESULT Attachment::FinalConstruct() {
  part_ = NewObject<MimePart, IWFIMAP4MimePart>();
  return part_ ? S_OK : E_OUTOFMEMORY;
}

}  // namespace wfobjects
