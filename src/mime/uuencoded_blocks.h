// Files uuencoded inside a plain-text body ("begin 6xx name" ... "end").
#pragma once

#include "base/byte_text.h"
#include "mime/extracted_message.h"

namespace wfmime {

class MimeParser;

// Cuts body_text before its first "begin 6" and appends one attachment
// part (kind 2, application/x-uuencode) per block found, its still
// encoded data in a scratch file of parser. May throw std::bad_alloc.
void ExtractUuencodedBlocks(const MimeParser& parser, wfbase::ByteText& body_text,
                            RecordList<ExtractedPart>& parts);

}  // namespace wfmime
