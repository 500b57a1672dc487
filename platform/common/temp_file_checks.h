// The argument checks that both backends of CreateOpenUniqueTempFile make
// the same way; internal to the platform layer.
#pragma once

#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/temp_files.h"

namespace platform {
namespace temp_file_checks {

// Empties the results, then kOk when a file may be made in dir, or the
// error the call answers.
inline ErrorCode CheckOpenUniqueTempFile(const char* dir, std::string& path_out,
                                         File& file_out) {
  path_out.clear();
  file_out.Close();
  if (dir == nullptr) return kErrorInvalidParameter;
  // The full name must fit a MAX_PATH buffer.
  if (std::strlen(dir) > kMaxTempDirectory) return kErrorFilenameTooLong;
  if (*dir == '\0') return kErrorDirectory;
  return kOk;
}

}  // namespace temp_file_checks
}  // namespace platform
