// The exception boundary of an interface member.
//
// No exception may cross the ABI: the member's body runs inside
// RunMember, which turns std::bad_alloc into E_OUTOFMEMORY and anything
// else into E_UNEXPECTED, and describes every failure to the client
// through the thread's error object.
#pragma once

#include <windows.h>

#include <new>

#include "com/error_info.h"

namespace wfcom {

// iid: the interface the member belongs to (the error object's GUID).
template <class Body>
HRESULT RunMember(REFIID iid, Body&& body) noexcept {
  HRESULT hr;
  try {
    hr = body();
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  return ReportResult(hr, iid);
}

}  // namespace wfcom
