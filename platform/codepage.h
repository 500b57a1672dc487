// The system ANSI code page: stepping and conversion.
//
// Inside the component all text is NUL-terminated bytes in this code page.
// The Windows backend asks the system (GetACP, CharNextA,
// MultiByteToWideChar); the POSIX backend is code page 1252.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

uint32_t AnsiCodePage();

// The next character after p; a multi-byte character is stepped over
// whole. At the terminating NUL, p itself.
const char* NextChar(const char* p);

// Conversions stop at the first NUL. False when the text cannot be
// converted (a null pointer) or memory runs out. A character the code page
// lacks becomes '?' (each half of a surrogate pair one '?'); there is no
// best-fit mapping to look-alike characters on either backend.
bool AnsiToUtf16(const char* text, std::u16string& out);
bool Utf16ToAnsi(const char16_t* text, std::string& out);

}  // namespace platform
