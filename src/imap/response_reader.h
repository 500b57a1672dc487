// The response reader: waiting for a command's tagged completion, and the
// routing of every received line.
//
// Every line is routed at once (DispatchLine): untagged ("*") and
// continuation ("+") lines go to the untagged interpreter, all others are
// appended to the client's collected text, under its lock, where the
// waiting command looks for its completion. The monitor thread routes the
// lines it reads between commands the same way.
//
// Contract of the completion search: the completion is the first line of
// the collected text that starts with the tag followed by a space (never
// the tag's digits elsewhere, which could be part of another line's
// text); it is copied out cut to kCompletionLineSize characters and taken
// out of the collected text.
//
// Bounds: the collected text holds at most kMaxCollectedText bytes; a
// line that would grow it further first drops what is there ("Too much
// unexpected text from server." is logged), so a server that sends endless
// stray lines costs memory only up to the bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_text.h"
#include "imap/byte_source.h"

struct ImapClient;

namespace wfimap {

constexpr size_t kCompletionLineSize = 1024;  // without its NUL
constexpr int kMaxCompletionPasses = 50;
// Twice the longest line a reader gives, so one line always fits.
constexpr size_t kMaxCollectedText = 2 * kMaxLineLength;

// Reads and routes lines from `source` (a command's: the client's
// reader) until the command's completion line (tag in decimal) is found;
// copies it, NUL-terminated, into `completion` (kCompletionLineSize + 1
// bytes). 0, or: 10060 (no line within the time-out), 10 (line handling
// failed, or a line or literal beyond its bound), 1 (more
// than 50 passes in a row without collected text that routed no line, or
// the socket neither readable nor failing within the time-out), or another
// socket error code. A pass that routed lines has made progress and
// starts the count again: a long run of untagged data (the responses of
// a FETCH of thousands of messages), read in chunks that end inside
// lines, is no reason to give up. Bytes received after the completion
// stay in the source for whoever reads next.
uint32_t WaitForCompletion(ImapClient* client, ByteSource* source, uint32_t tag, char* completion);

// 0 OK, 2 BAD, 3 NO, 1 anything else or empty. A non-zero result
// replaces the last error text with the line. An OK whose line holds
// "ALERT" raises event 11 with the text after it.
uint32_t CheckCompletion(ImapClient* client, const char* completion);

// Reads one line with the client's time-out, then routes it and
// everything else already there. 0, 10 when a line could not be handled
// (also for a fault: "Error Recieving line from server." is logged), or
// the failed read's result (ReadFailureResult: 10060 for a time-out, the
// socket's error for a reset or close, 10 for a refused line or literal).
// `routed` (optional) gets the number of lines routed.
uint32_t ReceiveLines(ImapClient* client, ByteSource* source, size_t* routed = nullptr);

// 0 for an empty line; 1 when it went to the collected text; -1 when it
// could not be kept (memory); otherwise ParseUntagged's result. `line`
// may come back holding a later line of the same response (a literal was
// read), or null.
int DispatchLine(ImapClient* client, wfbase::ByteText* line, ByteSource* source);

}  // namespace wfimap
