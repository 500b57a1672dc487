/*
 * Turns plain numbers into the set, flag list and item name of an IMAP command. The functions
 * share no state and don't depend on each other.
 */
#include "automation/message_sets.h"

#include <cstdio>

namespace wfauto {

std::string SequenceSet(long first, long last) {
  // Two 32-bit longs take at most 11 characters each, so with colon and terminator 24 bytes
  // suffice.
  char text[32];
  if (last >= 1) {
    std::snprintf(text, sizeof(text), "%ld:%ld", first, last);
  } else if (last == -1) {
    std::snprintf(text, sizeof(text), "%ld:*", first);
  } else {
    std::snprintf(text, sizeof(text), "%ld", first);
  }
  return text;
}

std::string FlagListText(long flags) {
  static constexpr struct {
    long bit;
    const char* name;
  } kFlags[] = {{1, "\\Seen"}, {2, "\\Deleted"}, {4, "\\Flagged"},
                {8, "\\Answered"}, {16, "\\Recent"}, {32, "\\Draft"}};
  std::string text = "(";
  for (const auto& flag : kFlags) {
    if ((flags & flag.bit) == 0) continue;
    // Size 1 means only the parenthesis is there; flags 5 gives "(\Seen \Flagged)".
    if (text.size() > 1) text += ' ';
    text += flag.name;
  }
  text += ')';
  return text;
}

const char* StoreItem(long method) {
  switch (method) {
    case 1: return "+FLAGS";
    case 2: return "-FLAGS";
    case 3: return "FLAGS";
    default: return "";
  }
}

}  // namespace wfauto
