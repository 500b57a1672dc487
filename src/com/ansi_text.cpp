/*
 * Both directions hand the text to the platform's code-page functions, viewing OLECHAR buffers as
 * char16_t.
 */
#include "com/ansi_text.h"

#include "platform/codepage.h"

namespace wfcom {

bool BstrToAnsi(BSTR text, std::string& out) {
  static_assert(sizeof(OLECHAR) == sizeof(char16_t), "UTF-16 automation strings");
  return platform::Utf16ToAnsi(reinterpret_cast<const char16_t*>(text), out);
}

BSTR AnsiToNewBstr(const char* text) {
  std::u16string wide;
  if (text != nullptr && !platform::AnsiToUtf16(text, wide)) return nullptr;
  // Passing the length explicitly makes an empty wide yield an allocated zero-length BSTR.
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                           static_cast<UINT>(wide.size()));
}

}  // namespace wfcom
