// MimeParser::CreateScratchFile: the uniquely named temporary files that
// hold entity bodies, part copies and decoder output.
#include <cstring>
#include <string>

#include "mime/mime_parser.h"
#include "mime/scratch_path.h"
#include "platform/temp_files.h"

namespace wfmime {

platform::File MimeParser::CreateScratchFile(char* path_out) const {
  platform::File file;
  path_out[0] = '\0';

  std::string directory = temp_directory;
  if (directory.empty() && platform::SystemTempDirectory(directory) != platform::kOk) {
    return file;
  }
  // A directory too long for any scratch path is refused before the
  // system's unique-name service is asked (it writes the name into a
  // path buffer of its own).
  if (!ScratchPathFits(directory)) return file;
  std::string path;
  if (platform::CreateUniqueTempFile(directory.c_str(), "WFI", path) != platform::kOk) {
    return file;
  }
  // Every holder keeps 259 characters; a longer path could not be deleted
  // by its holder later, so the file is not kept.
  if (path.size() > platform::kMaxPath) {
    platform::FileDelete(path.c_str());
    return file;
  }
  std::memcpy(path_out, path.c_str(), path.size() + 1);
  platform::File::Open(path_out, platform::FileAccess::ReadWrite,
                       platform::FileDisposition::OpenExisting, platform::FileShare::None,
                       platform::FileAttribute::Temporary, file);
  return file;
}

}  // namespace wfmime
