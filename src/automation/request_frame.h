// The frame of a request handler: a failure raised inside it (memory
// running out while a text is converted or an object is filled) is
// result 9 with S_OK.
#pragma once

#include <windows.h>

#include "dispatch/request_record.h"
#include "dispatch/result_codes.h"

namespace wfauto {

template <class Body>
HRESULT HandleRequest(wfdispatch::RequestRecord& record, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    record.result = wfdispatch::kResultFailure;
    return S_OK;
  }
}

}  // namespace wfauto
