// TempFile: the self-deleting holder of one temporary file (an entity
// body, a decoded part, a decoder's output, a BinHex fork).
//
// The holder owns the file named by its path from the moment the path is
// set until it is destroyed, or until another holder takes the file over
// with TakeOver. Closing the handle never deletes the file; destroying the
// holder deletes it, through the handle when one is open (File::
// DeleteAndClose), else by its path.
#pragma once

#include <cstddef>

#include "platform/file.h"

namespace wfmime {

// Bytes of every fixed path buffer: 259 characters and the NUL.
constexpr size_t kPathBufferSize = platform::kMaxPath + 1;

class TempFile {
 public:
  TempFile() = default;
  // Virtual: holders are destroyed through this when a part's content is
  // replaced and when part records are freed.
  virtual ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Closes the handle if one is open; the file stays.
  void Close();
  bool IsOpen() const;
  // Closes this holder's own handle and takes the other's path and handle;
  // the other is left with an empty path and no handle, so destroying it
  // deletes nothing. The file this holder named before is not deleted:
  // callers that replace a file delete the old one first.
  void TakeOver(TempFile& other);
  // Deletes the file now and closes the handle; the holder is then empty.
  void Delete();

  // The full path, "" when the holder has no file.
  const char* path() const { return path_; }
  bool HasPath() const { return path_[0] != '\0'; }
  // The path buffer (kPathBufferSize bytes), for CreateScratchFile.
  char* path_buffer() { return path_; }
  platform::File& handle() { return handle_; }

 private:
  char path_[kPathBufferSize] = {};
  platform::File handle_;
};

}  // namespace wfmime
