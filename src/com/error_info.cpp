/*
 * Turns a failure code into the thread's COM error object, worded by the system where it can be,
 * and hands the same code back so that callers can return the result directly.
 */
#include "com/error_info.h"

#include <windows.h>

#include "com/com_ptr.h"
#include "com/module.h"

namespace wfcom {
namespace {

// The system's message for hr without its trailing line break; a generic
// text when the system has none.
void DescribeResult(HRESULT hr, wchar_t* text, DWORD size) {
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(hr), 0, text, size, nullptr);
  while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ')) --n;
  if (n == 0) {
    wsprintfW(text, L"Error 0x%08lX.", static_cast<unsigned long>(hr));
    return;
  }
  // FormatMessageW's count leaves out the terminator, so n is below size and this write stays
  // inside the buffer.
  text[n] = L'\0';
}

}  // namespace

HRESULT ReportResult(HRESULT hr, REFIID iid) {
  if (SUCCEEDED(hr)) return hr;
  com_ptr<ICreateErrorInfo> create;
  // Trouble in building the error object never replaces hr: the caller's own failure is what the
  // client must see.
  if (FAILED(CreateErrorInfo(create.put()))) return hr;
  wchar_t description[512];
  DescribeResult(hr, description, ARRAYSIZE(description));
  create->SetGUID(iid);
  const ModuleDescription* module = Description();
  if (module) create->SetSource(const_cast<LPOLESTR>(module->error_source));
  create->SetDescription(description);
  com_ptr<IErrorInfo> info;
  if (SUCCEEDED(create.query(IID_IErrorInfo, info))) SetErrorInfo(0, info.get());
  return hr;
}

}  // namespace wfcom
