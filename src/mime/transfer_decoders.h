// The file decoders of the content-transfer encodings, one loop over the
// step functions of base64.h, quoted_printable.h and uuencode.h.
//
// Each reads its input from the current position in ChunkSize steps and
// writes each step's output at once, at the output's current position, so
// no content is held in memory whole. A short read is the end of the
// input. The parser supplies only ChunkSize. A failing read or write stops
// the decoder; what was written stays.
//
// Results (mime/mime_result.h): kMimeOk when the input is used up;
// kMimeFailed when either file is not open; kMimeOutOfMemory when a work
// buffer cannot be had; otherwise the platform's error code of the failing
// read or write.
#pragma once

#include <cstdint>

#include "mime/mime_result.h"
#include "platform/file.h"

namespace wfmime {

class MimeParser;

// The transfer encodings DecodePart and the early decoding act on.
enum class TransferEncoding {
  kOther,  // unknown, or no encoding at all
  kSevenBit,
  kEightBit,
  kQuotedPrintable,
  kBase64,
  kBinHex,
  kUuencode,
};

// The encoding a Content-Transfer-Encoding value names. Names compare
// without ASCII case and without the blanks a value may trail (the value
// is stored raw, as written); "uuencode" is also taken for "x-uuencode".
// Null gives kOther.
TransferEncoding TransferEncodingOf(const char* value);

// The shape every file decoder has, for the callers that pick one by the
// part's encoding.
using FileDecoder = uint32_t (*)(const MimeParser& parser, platform::File& input,
                                 platform::File& output);

uint32_t DecodeBase64File(const MimeParser& parser, platform::File& input,
                          platform::File& output);
uint32_t DecodeQuotedPrintableFile(const MimeParser& parser, platform::File& input,
                                   platform::File& output);
// The input is positioned at the first data line (its length character),
// which is read alone before the chunks. The output is cut to the total
// the lines' length characters declare when the data gave more.
uint32_t DecodeUuencodedFile(const MimeParser& parser, platform::File& input,
                             platform::File& output);

}  // namespace wfmime
