// MimeParser::CreateScratchFile: the uniquely named temporary files that
// hold entity bodies, part copies and decoder output.
#include <cstring>
#include <string>

#include "mime/mime_parser.h"
#include "mime/scratch_path.h"
#include "platform/temp_files.h"

namespace wfmime {

platform::File MimeParser::CreateScratchFile(char* path_out,
                                             platform::ErrorCode* error_out) const {
  path_out[0] = '\0';
  platform::ErrorCode code = platform::kOk;
  const auto fail = [error_out](platform::ErrorCode failure) {
    if (error_out != nullptr) *error_out = failure;
    return platform::File();
  };

  std::string directory = temp_directory;
  if (directory.empty()) {
    code = platform::SystemTempDirectory(directory);
    if (code != platform::kOk) return fail(code);
  }
  // A directory too long for any scratch path is refused before the
  // system's unique-name service is asked (it writes the name into a
  // path buffer of its own).
  if (!ScratchPathFits(directory)) return fail(platform::kErrorFilenameTooLong);
  // Made and opened in one step: the file is written at once, and a
  // second open of a file just made is a round trip to the system for
  // nothing.
  std::string path;
  platform::File file;
  code = platform::CreateOpenUniqueTempFile(directory.c_str(), "WFI", path, file);
  if (code != platform::kOk) return fail(code);
  // Every holder keeps 259 characters; a longer path could not be deleted
  // by its holder later, so the file is not kept.
  if (path.size() > platform::kMaxPath) {
    file.DeleteAndClose(path.c_str());
    return fail(platform::kErrorFilenameTooLong);
  }
  std::memcpy(path_out, path.c_str(), path.size() + 1);
  if (error_out != nullptr) *error_out = platform::kOk;
  return file;
}

}  // namespace wfmime
