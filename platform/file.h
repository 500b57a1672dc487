// Files, directories and paths.
//
// Paths are NUL-terminated byte strings in the system ANSI code page (on
// POSIX: the bytes handed to the kernel). Every operation returns kOk or a
// Win32 error number (platform/error.h); nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// True for a character that separates the elements of a path: '/' on both
// backends, and on Win32 also '\' (kPathSeparator). A '\' byte can be the
// trail byte of a double-byte character, so callers step through a path by
// characters (platform/codepage.h) and ask at each character's start.
constexpr bool IsPathSeparator(char c) { return c == '/' || c == kPathSeparator; }

// Longest path the component's fixed path fields hold, without the NUL.
constexpr size_t kMaxPath = 259;

// ReadWriteDelete: ReadWrite, and the right to delete the file through
// the open (DeleteAndClose); the same as ReadWrite on POSIX.
enum class FileAccess { Read, Write, ReadWrite, ReadWriteDelete };

// None: no other open of the file succeeds while this one lives (Windows'
// share mode 0; the POSIX backend takes an exclusive advisory lock and
// fails a second unshared open with kErrorSharingViolation).
// All: others may read, write and delete meanwhile.
// An unshared open also fails while any other open lives, and FileDelete
// and FileCopy (either end) fail with kErrorSharingViolation while an
// unshared open holds the file, on both backends. On POSIX the locks bind
// only opens made through this layer (flock(2) is advisory).
enum class FileShare { None, All };

enum class FileDisposition {
  OpenExisting,      // fails with kErrorFileNotFound when missing
  CreateNew,         // fails with kErrorFileExists when present
  CreateAlways,      // creates, or truncates an existing file
  OpenAlways,        // opens, or creates when missing
  TruncateExisting,  // opens an existing file and empties it; needs write
                     // access (Read: kErrorInvalidParameter)
};

// Temporary asks the system to keep the data in memory when it can; the
// POSIX backend treats it like Normal.
enum class FileAttribute { Normal, Temporary };

enum class SeekOrigin { Begin, Current, End };

class File;
// platform/temp_files.h: the lean open of a new scratch file.
ErrorCode CreateOwnedTempFile(const char* dir, const char* prefix, std::string& path_out,
                              File& file_out);

// A move-only owner of an open file. Closing happens in the destructor.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A directory gives kErrorAccessDenied, as CreateFile does. Truncation
  // happens only once the share check has passed.
  static ErrorCode Open(const char* path, FileAccess access,
                        FileDisposition disposition, FileShare share,
                        FileAttribute attribute, File& out);
  // Creates path, which must not exist yet (kErrorFileExists), and opens
  // it for reading and writing, unshared and marked temporary, with the
  // right to delete it through the open (DeleteAndClose). For the
  // component's own temporary files: one system call where an Open after
  // a separate creation takes several.
  static ErrorCode CreateTemporary(const char* path, File& out);

  bool IsOpen() const;
  void Close();

  // Reads up to len bytes; read_out 0 with kOk means end of file.
  ErrorCode Read(void* buffer, uint32_t len, uint32_t& read_out);
  // Reads up to len bytes at offset from the start, without a seek of
  // its own: read_out 0 with kOk means the file ends there. The file's
  // position afterwards is unspecified (POSIX keeps it, Win32 moves it
  // past the bytes read).
  ErrorCode ReadAt(uint64_t offset, void* buffer, uint32_t len, uint32_t& read_out);
  // Writes all len bytes or fails.
  ErrorCode Write(const void* buffer, uint32_t len);
  // Before the start: kErrorNegativeSeek; past the end is allowed.
  ErrorCode Seek(int64_t offset, SeekOrigin origin, uint64_t* new_position = nullptr);
  ErrorCode Tell(uint64_t& position_out);
  ErrorCode Size(uint64_t& size_out);
  // Copies up to count bytes from this file's position to destination's
  // position inside the system, without passing them through a buffer of
  // the caller's, and advances both positions; copied_out says how many
  // (fewer at the end of this file). kErrorNotSupported, with nothing
  // copied, when the system has no such copy for these two files: the
  // caller then copies with reads and writes of its own.
  ErrorCode CopyRangeTo(File& destination, uint64_t count, uint64_t& copied_out);
  // Deletes the file this open holds, path being its path, and closes
  // the open (closed however the delete went). Meant for an
  // unshared open: it saves the separate open that FileDelete makes to
  // check that no other open holds the file, where the system lets the
  // open delete its own file (POSIX; Win32 when the open has delete
  // access). The delete's error, or kOk.
  ErrorCode DeleteAndClose(const char* path);
  // Ends the file at the current position.
  ErrorCode Truncate();
  ErrorCode Flush();

  // HANDLE on Windows, file descriptor on POSIX.
  intptr_t native() const { return native_; }

 private:
  // The backend's half of Read and Write, reached only once the file is
  // open, len is not 0 and buffer is not null.
  ErrorCode ReadOpen(void* buffer, uint32_t len, uint32_t& read_out);
  ErrorCode ReadAtOpen(uint64_t offset, void* buffer, uint32_t len, uint32_t& read_out);
  ErrorCode WriteOpen(const void* buffer, uint32_t len);

  // Opens its file with one system call and no share lock.
  friend ErrorCode CreateOwnedTempFile(const char* dir, const char* prefix, std::string& path_out,
                                       File& file_out);

#ifdef _WIN32
  static constexpr intptr_t kInvalid = -1;  // INVALID_HANDLE_VALUE
#else
  static constexpr intptr_t kInvalid = -1;
#endif
  intptr_t native_ = kInvalid;
#ifndef _WIN32
  // Whether the share lock was taken: only then does Close let it go.
  bool locked_ = false;
#endif
};

ErrorCode FileDelete(const char* path);
// overwrite false: fails with kErrorFileExists when the destination exists.
// A file onto itself with overwrite: kErrorSharingViolation.
ErrorCode FileCopy(const char* source, const char* destination, bool overwrite);
ErrorCode FileSetAttribute(const char* path, FileAttribute attribute);
bool FileExists(const char* path);  // a regular file, not a directory
ErrorCode FileSizeOf(const char* path, uint64_t& size_out);  // a directory: kErrorAccessDenied

ErrorCode DirectoryCreate(const char* path);  // kErrorAlreadyExists when present
// Must be empty (kErrorDirNotEmpty); a file gives kErrorDirectory.
ErrorCode DirectoryRemove(const char* path);
bool DirectoryExists(const char* path);
// Names (not paths) of the entries of a directory, without "." and "..",
// in no particular order. A missing directory gives kErrorPathNotFound.
ErrorCode DirectoryList(const char* path, std::vector<std::string>& names_out);

// dir + separator (when dir does not end in one) + name.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace platform
