/*
 * Formats a log line into a fixed buffer, cutting it at 1023 characters, and passes it to the
 * owner link.
 */
#include "objects/owner_link.h"

#include <cstdarg>
#include <cstdio>

namespace wfobjects {

void WriteOwnerLog(const OwnerLinkPtr& owner, const char* format, ...) {
  if (!owner) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  owner->Write(line);
}

}  // namespace wfobjects
