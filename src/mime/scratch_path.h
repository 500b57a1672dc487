// Whether a scratch file made in a directory can have a path that the
// 260-byte path buffers hold.
#pragma once

#include <string>

#include "platform/file.h"

namespace wfmime {

// A scratch name is a three-character prefix, up to four hexadecimal
// digits and ".TMP", after a separator when the directory lacks one.
constexpr size_t kScratchNameLength = 3 + 4 + 4;

inline bool ScratchPathFits(const std::string& directory) {
  const bool has_separator =
      !directory.empty() && (directory.back() == '/' || directory.back() == '\\');
  return directory.size() + (has_separator ? 0 : 1) + kScratchNameLength <= platform::kMaxPath;
}

}  // namespace wfmime
