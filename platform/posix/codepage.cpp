// The ANSI code page, POSIX backend: Windows-1252.
//
// 0x80-0x9F follow Microsoft's table; the five bytes it leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same number,
// as MultiByteToWideChar does. Every other byte is its Latin-1 code point.
// Characters 1252 cannot show become '?', as WideCharToMultiByte's default
// character (the Windows backend turns best-fit mapping off to match).
#include "platform/codepage.h"

#include <cstring>
#include <new>

namespace platform {

namespace {

constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The 1252 byte for a UTF-16 unit, or 0 when there is none.
unsigned char ByteFor(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh1252[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

}  // namespace

uint32_t AnsiCodePage() { return 1252; }

const char* NextChar(const char* p) {
  if (p == nullptr || *p == '\0') return p;
  return p + 1;  // a single-byte code page
}

bool AnsiToUtf16(const char* text, std::u16string& out) {
  out.clear();
  if (text == nullptr) return false;
  try {
    size_t len = std::strlen(text);
    out.resize(len);
    for (size_t i = 0; i < len; ++i) {
      unsigned char b = static_cast<unsigned char>(text[i]);
      out[i] = (b >= 0x80 && b <= 0x9F) ? kHigh1252[b - 0x80] : static_cast<char16_t>(b);
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  return true;
}

bool Utf16ToAnsi(const char16_t* text, std::string& out) {
  out.clear();
  if (text == nullptr) return false;
  try {
    for (const char16_t* p = text; *p != 0; ++p) {
      // Unit by unit: a surrogate pair gives "??", as WideCharToMultiByte.
      unsigned char b = ByteFor(*p);
      out += (b != 0) ? static_cast<char>(b) : '?';
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace platform
