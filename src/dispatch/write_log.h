// The log writer of a main object.
//
// Appends one text to the object's log file: the file is opened (without
// sharing), written and closed for every text, so nothing stays open and
// another program may read the log at any time. A new or empty file first
// gets the header "Wrenfold IMAP4 version <version>\r\n". A text that does
// not end in a line feed gets "\r\n". A file starting with "DEBUG\r\n"
// switches the engine's full command logging on.
//
// report: nonzero for the main object's own texts, which also go to the
// event log when the object's EventLogging is set; the engine passes 0.
// owner: the LogTarget (the main object). The signature is the engine's
// log callback's. Always returns 0; never throws.
#pragma once

#include <cstdint>

namespace wfdispatch {

int WriteLog(const char* text, int report, intptr_t owner);

}  // namespace wfdispatch
