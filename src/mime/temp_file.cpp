#include "mime/temp_file.h"

#include <cstring>
#include <utility>

namespace wfmime {

TempFile::~TempFile() { Delete(); }

void TempFile::Close() { handle_.Close(); }

bool TempFile::IsOpen() const { return handle_.IsOpen(); }

void TempFile::TakeOver(TempFile& other) {
  // Taking over itself would empty the path and leave the file undeleted.
  if (&other == this) return;
  handle_.Close();
  std::memcpy(path_, other.path_, sizeof path_);
  handle_ = std::move(other.handle_);
  other.path_[0] = '\0';
  other.handle_.Close();
}

void TempFile::Delete() {
  if (path_[0] == '\0') {
    handle_.Close();
    return;
  }
  // A holder with its file still open deletes it through the open, which
  // spares the system the separate open that a delete by name makes.
  if (handle_.IsOpen()) {
    handle_.DeleteAndClose(path_);
  } else {
    platform::FileDelete(path_);
  }
  path_[0] = '\0';
}

}  // namespace wfmime
