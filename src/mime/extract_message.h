// ExtractMessage: one message text into an ExtractedMessage (header
// values, the body text of a single-part message, a part per MIME entity,
// the recipients), and the record's life cycle.
#pragma once

#include <cstdint>
#include <memory>

#include "mime/extracted_message.h"
#include "mime/mime_result.h"

namespace wfmime {

// A new empty record, or null when memory runs out.
std::unique_ptr<ExtractedMessage> CreateExtractedMessage();

// Parses text (NUL-terminated; it ends at its first NUL) with scratch
// files in temp_directory (null or "": the system's) and fills record,
// which is reset first; *out receives record on success (out may be
// null). kMimeOk; kMimeInvalidRecord without a record; kMimeNoText for a
// null or empty text; kMimeOutOfMemory; kMimeException for an exception
// while building; otherwise the platform's error code of the source copy,
// or the parser's result.
uint32_t ExtractMessage(ExtractedMessage* record, const char* text, ExtractedMessage** out,
                        const char* temp_directory);

// Frees every field, part (deleting its content file) and recipient.
void ResetExtractedMessage(ExtractedMessage* record);
// Resets and frees the record. kMimeOk, or kMimeInvalidRecord for none.
uint32_t FreeExtractedMessage(std::unique_ptr<ExtractedMessage> record);

}  // namespace wfmime
