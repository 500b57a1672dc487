// COM on the calling thread, as a single-threaded apartment, for as long
// as this lives. The component is apartment-threaded: created here, it
// calls the program's event sink on this thread, while one of its members
// waits or when the thread dispatches its messages between calls.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace wfmail {

class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace wfmail
