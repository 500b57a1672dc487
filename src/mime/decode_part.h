// DecodePart: decodes one extracted part's content file by its
// Content-Transfer-Encoding and marks the part decoded.
#pragma once

#include <cstdint>

#include "mime/mime_result.h"

namespace wfmime {

struct ExtractedPart;

// The encoding is read by TransferEncodingOf (no case, trailing blanks
// ignored): "7bit" and "8bit" need nothing; "quoted-printable", "base64"
// and "x-uuencode" (or "uuencode") are decoded into a new
// scratch file in temp_directory (null or "": the system's), which
// replaces the encoded file (deleted) and gives the part its new size and
// bit kEntityDecoded; "mac-binhex40", or that subtype with any other
// encoding, goes to DecodeBinHexPart. A part already decoded is left
// alone, so a part changes at most once.
//
// kMimeOk when the part needed no work or was decoded (also when its
// content file cannot be opened: it stays as it is); kMimeFailed for a
// null part, an encoding none of the above, or no scratch file;
// kMimeOutOfMemory; or the decoder's failure code. Callers do not act on
// the result.
uint32_t DecodePart(ExtractedPart* part, const char* temp_directory);

}  // namespace wfmime
