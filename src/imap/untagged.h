// The untagged-response interpreter: what the engine makes of every
// untagged ("*") and continuation ("+") line, in a command's response or
// read by the monitor between commands.
//
// The keyword is the word after "* " (or "+ ") and the spaces after it,
// or for FETCH, EXPUNGE, RECENT and EXISTS the word after the message
// number ("* 5 EXISTS"); it is matched whole, without ASCII case, so
// XLIST is not LIST and ESEARCH not SEARCH, and a keyword further on in
// the line decides nothing. Any other word raises nothing. The keywords
// and what they raise:
//   FETCH       the FETCH parser (fetch_parser.h) takes the response
//   FLAGS       event 4, the flag list cut before the first "\*"
//   EXPUNGE     event 12 (0, message number)
//   SEARCH      event 7, the text after the word (kept as the search result)
//   OK, BYE     events 5, 6 with the whole line
//   CAPABILITY  event 8, the text after the word
//   STATUS      the status mailbox and counters of the client
//   LIST, LSUB  event 1 with a new MailboxRecord (mailbox_record.h)
//   RECENT      event 3 (0, count)
//   EXISTS      event 2 (0, count)
// Texts handed with an event are valid only during the call.
#pragma once

#include <cstddef>

#include "base/byte_text.h"

struct ImapClient;

namespace wfimap {

class ByteSource;

// `line` holds the current line; a literal read inside the response
// replaces it with a later line of the same response (or null), so the
// caller takes it back from there. `length` is the line's length. Returns
// 0, or the FETCH parser's result. A fault inside the FETCH parser is
// caught ("Thre was a failure parsing an IMAP Fetch.\r\n" is logged): 0.
int ParseUntagged(ImapClient* client, wfbase::ByteText* line, size_t length, ByteSource* source);

}  // namespace wfimap
