// The file decoders of the content-transfer encodings.
//
// Each reads its input from the current position in ChunkSize steps and
// writes each step's output at once, at the output's current position, so
// no content is held in memory whole. The parser supplies only ChunkSize.
// A failing read or write stops the decoder; what was written stays.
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

uint32_t DecodeBase64File(const MimeParser& parser, platform::File& input,
                          platform::File& output);
uint32_t DecodeQuotedPrintableFile(const MimeParser& parser, platform::File& input,
                                   platform::File& output);
// The input is positioned at the first data line (its length character).
// The output is cut to the total the lines' length characters declare when
// the data gave more.
uint32_t DecodeUuencodedFile(const MimeParser& parser, platform::File& input,
                             platform::File& output);

}  // namespace wfmime
