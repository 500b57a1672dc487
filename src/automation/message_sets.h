// The texts the message operations build from their numbers.
#pragma once

#include <string>

namespace wfauto {

// A message set from a first and a last number: "F:L" for L of 1 or
// more, "F:*" for L of -1, else "F".
std::string SequenceSet(long first, long last);

// A parenthesised flag list of the message flag bits (1 \Seen, 2
// \Deleted, 4 \Flagged, 8 \Answered, 16 \Recent, 32 \Draft, in that
// order, one space apart); other bits are ignored, none gives "()".
std::string FlagListText(long flags);

// The data item of a flag store by method: 1 "+FLAGS", 2 "-FLAGS",
// 3 "FLAGS", anything else "" (the server then refuses the command).
const char* StoreItem(long method);

}  // namespace wfauto
