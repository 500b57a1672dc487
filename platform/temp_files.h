// The system temporary directory and unique temporary file names.
#pragma once

#include <string>

#include "platform/error.h"
#include "platform/file.h"

namespace platform {

// The system temporary directory, always ending in kPathSeparator
// (GetTempPath on Windows; $TMPDIR or /tmp/ on POSIX).
ErrorCode SystemTempDirectory(std::string& dir_out);

// Creates a new, empty, uniquely named file in dir and returns its full
// path. The name is the prefix (up to three characters), a hexadecimal
// number of up to four digits and ".TMP", as the Windows temporary-name
// service makes it (Windows may write lower-case hex and ".tmp"); the
// POSIX backend makes the same form with exclusive creation, so two callers
// never get the same file. dir may or may not end in a separator.
// A missing directory gives kErrorDirectory (267), as on Windows. A
// directory longer than kMaxTempDirectory gives kErrorFilenameTooLong:
// the full name must fit a MAX_PATH buffer.
constexpr size_t kMaxTempDirectory = 260 - 14;
ErrorCode CreateUniqueTempFile(const char* dir, const char* prefix, std::string& path_out);

// The lean form for a scratch file that lives only while its one holder
// has it open: a new uniquely named file (named as above) made and opened
// in one exclusive create, for reading and writing, unshared, with the
// temporary attribute; a name another file holds is skipped. Nothing else
// is asked of the system: no check of the directory first (a missing one
// still gives kErrorDirectory), and on POSIX no share lock, since no other
// open can know the name (other opens through this layer are not refused,
// as they would be for an unshared File::Open). Windows opens it
// delete-on-close. file_out is open exactly when kOk is returned.
ErrorCode CreateOwnedTempFile(const char* dir, const char* prefix, std::string& path_out,
                              File& file_out);
// Closes file and deletes the file at path that CreateOwnedTempFile made
// for it: Windows deletes it through the handle as it closes; POSIX, which
// cannot delete by descriptor, unlinks path once it is closed (without the
// share check of FileDelete: nobody else opened it). kOk, or the error of
// the delete.
ErrorCode DeleteOwnedTempFile(File& file, const char* path);
// A new uniquely named file that outlives its open (a part file, read
// again by name later), made and opened in one step (File::CreateTemporary:
// read and write, unshared, temporary, deletable through the open), for
// the files the component writes at once. The
// errors are CreateUniqueTempFile's: a missing directory (or a file in
// its place) is kErrorDirectory here too, as the system's name service
// reports it. path_out is empty and file_out closed on failure.
ErrorCode CreateOpenUniqueTempFile(const char* dir, const char* prefix, std::string& path_out,
                                   File& file_out);

}  // namespace platform
