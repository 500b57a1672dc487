// The part of the unique temporary files that both backends share: a new
// file made already open under a free name, through File::CreateTemporary.
#include "platform/temp_files.h"

#include "platform/common/temp_names.h"
#include "platform/file.h"

namespace platform {

ErrorCode CreateOpenUniqueTempFile(const char* dir, const char* prefix, std::string& path_out,
                                   File& file_out) {
  const ErrorCode checked = temp_names::BeginCreate(dir, path_out, file_out);
  if (checked != kOk) return checked;
  return temp_names::CreateUnderFreeName(dir, prefix, path_out, [&file_out](const std::string& path) {
    const ErrorCode code = File::CreateTemporary(path.c_str(), file_out);
    // The name is new, so a path that is not found is a directory that is
    // not there (or is no directory): 267, as CreateUniqueTempFile reports
    // it, with no look at the directory first. A name another open holds
    // (a file being deleted on Windows, one opened between the create and
    // the lock on POSIX) is not this call's: the next name is tried.
    if (code == kErrorPathNotFound) return kErrorDirectory;
    return code == kErrorSharingViolation ? kErrorFileExists : code;
  });
}

}  // namespace platform
