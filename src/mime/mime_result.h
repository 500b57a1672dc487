// The result codes of the MIME operations.
//
// Every MIME operation returns a uint32_t that is either one of these or a
// platform error number (platform/error.h) passed through unchanged; the
// two ranges are told apart only by the documentation of each operation.
// The enumeration is unscoped with a fixed underlying type so that a
// MimeResult converts to that uint32_t without a cast, and a platform code
// can be returned where a MimeResult is: both are plain numbers to the
// caller. The numbers are part of the component's contract (the main
// object hands them to clients as request results) and never change.
#pragma once

#include <cstdint>

namespace wfmime {

enum MimeResult : uint32_t {
  kMimeOk = 0,
  // A file that is not open, an argument or a piece of the input that is
  // missing, a scratch file that cannot be made, an encoding that is not
  // known: the generic failure of the readers and decoders.
  kMimeFailed = 1,
  // FindInFile: the pattern is not in the file (or the range). Callers
  // that treat a missing piece as their own failure pass it on as
  // kMimeFailed, which it equals.
  kMimeNotFound = 1,
  kMimeInvalidRecord = 6,   // no record, list or content file to work on
  kMimeNoText = 13,         // ExtractMessage: a null or empty message text
  kMimeOutOfMemory = 14,    // a work buffer, record or holder cannot be had
  kMimeException = 206,     // an exception was caught while building
  kMimeNoHtmlPart = 255,    // BuildHtmlPartsDirectory: no page part
  kMimeHtmlFileFailed = 256,  // a file of the HTML directory cannot be made or opened
  kMimeBinHexCrcMismatch = 1002,  // a CRC differs, or the data end too early
  // ReplaceAllQuoted: the automation layer's E_OUTOFMEMORY, as the page
  // rewrite expects it.
  kMimeReplaceOutOfMemory = 0x8007000E,
};

}  // namespace wfmime
