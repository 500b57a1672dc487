// Parameters in the extended form of RFC 2231, which mailers use for
// file names (and a few for boundaries) that do not fit a plain
// parameter: a charset and language before the value, %XX escapes, and
// continuations for long values.
//
//   filename*=iso-8859-1''Fr%F6sche.txt
//   filename*0*=utf-8''%E3%81%8B; filename*1*=%E3%81%8D.txt; filename*2=".bak"
#pragma once

#include "base/byte_text.h"

namespace wfmime {

// The value of the parameter named attribute (ASCII case ignored) in the
// extended form, from a header value such as "type/subtype; a=1;
// name*=...": "attribute*" alone, or the continuations "attribute*0",
// "attribute*1", ... joined in order up to the first one missing. A
// segment written with a trailing '*' has its %XX escapes decoded, and
// the first one its "charset'language'" prefix removed; the others are
// taken as written (quoted or not). The result is raw bytes: the charset
// is not used, as for encoded words, and the text ends at a decoded NUL.
//
// Null when the value holds the parameter in neither extended shape.
// Throws std::bad_alloc.
wfbase::ByteText ExtendedParameter(const char* value, const char* attribute);

}  // namespace wfmime
