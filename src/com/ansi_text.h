// Conversion between automation strings and the component's ANSI texts.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace wfcom {

// The ANSI form of text, up to its first NUL. False when text is null or
// memory ran out.
bool BstrToAnsi(BSTR text, std::string& out);

// A new BSTR holding text (null text gives an empty string). Null only
// when memory ran out.
BSTR AnsiToNewBstr(const char* text);
inline BSTR AnsiToNewBstr(const std::string& text) { return AnsiToNewBstr(text.c_str()); }

}  // namespace wfcom
